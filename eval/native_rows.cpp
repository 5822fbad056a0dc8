// The natives table as the evaluator sees it: the rows host/natives_table.cpp registers at
// start-up, and the look-up of a row by the native's name.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "eval/function.h"

const Native_Entry *Natives_Table = nullptr;
int Natives_Count = 0;

// Rows by name: an open-addressed table made at the first look-up (start-up looks up a few
// hundred names, one for each native the boot scripts define).
static int32_t *Row_Index = nullptr;
static uint32_t Row_Index_Mask = 0;

static uint32_t Name_Hash(const char *name) {
    uint32_t h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++) h = (h ^ *p) * 16777619u;
    return h;
}

static void Build_Row_Index() {
    uint32_t size = 64;
    while (size < (uint32_t)Natives_Count * 2) size *= 2;
    int32_t *table = static_cast<int32_t *>(malloc(sizeof(int32_t) * size));
    if (!table) return;
    memset(table, 0xff, sizeof(int32_t) * size);
    // the first row of a name wins, as the scan in row order gives
    for (int i = 0; i < Natives_Count; i++) {
        uint32_t j = Name_Hash(Natives_Table[i].name) & (size - 1);
        bool seen = false;
        for (; table[j] >= 0; j = (j + 1) & (size - 1))
            if (strcmp(Natives_Table[table[j]].name, Natives_Table[i].name) == 0) { seen = true; break; }
        if (!seen) table[j] = i;
    }
    Row_Index_Mask = size - 1;
    Row_Index = table;
}

int Find_Native_Row(const char *name) {
    if (!Row_Index) Build_Row_Index();
    if (!Row_Index) {
        for (int i = 0; i < Natives_Count; i++)
            if (strcmp(Natives_Table[i].name, name) == 0) return i;
        return -1;
    }
    for (uint32_t j = Name_Hash(name) & Row_Index_Mask; Row_Index[j] >= 0; j = (j + 1) & Row_Index_Mask)
        if (strcmp(Natives_Table[Row_Index[j]].name, name) == 0) return Row_Index[j];
    return -1;
}
