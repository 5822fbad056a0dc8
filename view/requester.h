// The file requester's parameter block: what local-request-file reads from it (title, starting
// folder and file, filters, the only and save flags) and how a choice is written back; and
// request-file, which builds such a block. The dialog itself lives in the window module.
#pragma once
#include "core/value.h"

// One request, read from a parameter block. Texts live on the collected heap; directory and
// file_name are null when the block gives none (the system then chooses).
struct File_Request {
    const char *title;
    const char *directory;
    const char *file_name;
    int filter_count;
    const char **filter_names;     // display texts "name (pattern)"
    const char **filter_patterns;
    bool only;
    bool save;
};

// Reads a parameter block, taking each position only when the block is long enough.
void Read_File_Request(const Value *parms, File_Request *request);
// After a choice: position 3 of the block becomes the folder, position 4 a new block of the
// files in the order given (count >= 1).
void Store_Chosen_Files(Value *parms, const char *const *paths, int count);
