// The C side of the foreign-function tests: the structs the fixture library works on. The
// unit tests compare the struct! layout of the same field specs with these offsets.
#pragma once

extern "C" {

struct Fixture_Point {
    int x;
    int y;
};

// Every field kind, in an order that needs padding between and after the fields.
struct Fixture_Record {
    char tag;
    double value;
    int count;
    char *name;
    long big;
    float ratio;
    char flag;
};

struct Fixture_Node {
    int id;
    Fixture_Node *next;
};

// A struct laid out in place inside another, then a char and a pair of ints.
struct Fixture_Outer {
    char lead;
    Fixture_Point inner;
    char tail;
    int pair[2];
    void *where;
    int logic;
};

}

extern "C" {

struct Fixture_Mixed {
    char a;
    int b;
    double c;
};

// An unknown type name and an empty type block are ints.
struct Fixture_Unknown {
    char a;
    int b;
    int c;
    long d;
    char e;
};

}

// Structs passed by value, of the sizes and kinds the x86-64 convention treats differently:
// in one integer register, in integer and float registers, in two float registers, in memory.
extern "C" {

struct Fixture_Three {
    char a, b, c;
};

struct Fixture_Twelve {
    int a;
    float b;
    int c;
};

struct Fixture_Sixteen {
    double x, y;
};

struct Fixture_Twenty_Four {
    long a;
    double b;
    char c;
};

struct Fixture_Floats {
    float x, y;
};

// A struct C fills with pointers of its own.
struct Fixture_Named {
    char *name;
    void *where;
};

typedef int (*Fixture_Int_Op)(int, int);

}

// Unsigned fields and fixed-size arrays, in an order that needs padding.
extern "C" {

struct Fixture_Arrays {
    unsigned char tag;
    unsigned short small;
    char name[5];
    unsigned int count;
    int nums[3];
    unsigned long big;
    double xs[2];
    char tail;
};

}
