// The keyboard table: GDK key values to the language's key values (a char! or a word!). The keys
// of the table mean the same with Ctrl held (Ctrl+End is end, Ctrl+F3 is f3). Printable keys give
// their character; with Ctrl a letter gives its control code (Ctrl+S is #"^S") and any other
// character nothing.
#include "view/keys.h"

namespace {

struct Key_Row {
    guint keyval;
    const char *word;  // the key's name, or null for a character key
    uint8_t code;      // the character of a character key
};

const Key_Row Key_Table[] = {
    {GDK_KEY_BackSpace, nullptr, 8},
    {GDK_KEY_Tab, nullptr, 9},
    {GDK_KEY_ISO_Left_Tab, nullptr, 9},
    {GDK_KEY_KP_Tab, nullptr, 9},
    {GDK_KEY_Return, nullptr, 13},
    {GDK_KEY_KP_Enter, nullptr, 13},
    {GDK_KEY_Escape, nullptr, 27},
    {GDK_KEY_Page_Up, "page-up", 0},
    {GDK_KEY_KP_Page_Up, "page-up", 0},
    {GDK_KEY_Page_Down, "page-down", 0},
    {GDK_KEY_KP_Page_Down, "page-down", 0},
    {GDK_KEY_End, "end", 0},
    {GDK_KEY_KP_End, "end", 0},
    {GDK_KEY_Home, "home", 0},
    {GDK_KEY_KP_Home, "home", 0},
    {GDK_KEY_Left, "left", 0},
    {GDK_KEY_KP_Left, "left", 0},
    {GDK_KEY_Up, "up", 0},
    {GDK_KEY_KP_Up, "up", 0},
    {GDK_KEY_Right, "right", 0},
    {GDK_KEY_KP_Right, "right", 0},
    {GDK_KEY_Down, "down", 0},
    {GDK_KEY_KP_Down, "down", 0},
    {GDK_KEY_Insert, "insert", 0},
    {GDK_KEY_KP_Insert, "insert", 0},
    {GDK_KEY_Delete, "delete", 0},
    {GDK_KEY_KP_Delete, "delete", 0},
    {GDK_KEY_F1, "f1", 0},
    {GDK_KEY_F2, "f2", 0},
    {GDK_KEY_F3, "f3", 0},
    {GDK_KEY_F4, "f4", 0},
    {GDK_KEY_F5, "f5", 0},
    {GDK_KEY_F6, "f6", 0},
    {GDK_KEY_F7, "f7", 0},
    {GDK_KEY_F8, "f8", 0},
    {GDK_KEY_F9, "f9", 0},
    {GDK_KEY_F10, "f10", 0},
    {GDK_KEY_F11, "f11", 0},
    {GDK_KEY_F12, "f12", 0},
};

const Key_Row *Find_Key_Row(guint keyval) {
    for (const Key_Row &row : Key_Table)
        if (row.keyval == keyval) return &row;
    return nullptr;
}

}  // namespace

bool Key_Value(guint keyval, bool ctrl, Value *key) {
    if (const Key_Row *row = Find_Key_Row(keyval)) {
        if (row->word) Set_Word(key, TYPE_WORD, row->word);
        else Set_Char(key, row->code);
        return true;
    }
    gunichar ch = gdk_keyval_to_unicode(keyval);
    if (ch < 32 || ch == 127 || ch > 255) return false;
    if (ctrl) {
        // a letter with Ctrl gives its control code, ^A to ^Z
        if (!g_ascii_isalpha((gchar)ch)) return false;
        Set_Char(key, (uint8_t)(g_ascii_toupper((gchar)ch) - 'A' + 1));
        return true;
    }
    Set_Char(key, (uint8_t)ch);
    return true;
}

bool Is_Typed_Char(const Value *key) { return key->type == TYPE_CHAR && key->chr >= 32 && key->chr != 127; }
