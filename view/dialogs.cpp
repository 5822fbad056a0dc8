// The system dialogs on GTK 3: the file chooser behind local-request-file and the message box
// behind alert. Each runs modally in a loop of its own (other windows keep being painted and
// their timers keep running meanwhile) and is gone from the screen before the native returns;
// a throw or interrupt that reached a handler of another window meanwhile goes on from there.
#include <gtk/gtk.h>

#include <cstring>

#include "core/memory.h"
#include "text/mold.h"
#include "view/events.h"
#include "view/pump.h"
#include "view/requester.h"
#include "view/window.h"

// Text as GTK shows it, in UTF-8: text that is UTF-8 already passes; anything else is read as
// Latin-1, one character a byte. Freed with g_free.
static char *Display_Text(const char *text) {
    if (g_utf8_validate(text, -1, nullptr)) return g_strdup(text);
    return g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
}

// The dialog goes at once: its window is destroyed, the server is waited for, and what is
// pending is handled (so other windows repaint where it stood), in a bounded number of steps
// so that a busy timer elsewhere cannot hold the script here.
static void Close_Dialog(GtkWidget *dialog) {
    gtk_widget_destroy(dialog);
    GdkDisplay *display = gdk_display_get_default();
    if (display) gdk_display_sync(display);
    for (int i = 0; i < 200 && gtk_events_pending(); i++) gtk_main_iteration_do(FALSE);
}

static gint Run_Dialog(GtkWidget *dialog) {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return gtk_dialog_run(GTK_DIALOG(dialog));
}

// --- the file chooser ------------------------------------------------------------------------

// A filter of several patterns separated by ";"; "*.*" means every file, dotted or not.
static GtkFileFilter *Make_Filter(const char *name, const char *patterns) {
    GtkFileFilter *filter = gtk_file_filter_new();
    char *shown = Display_Text(name);
    gtk_file_filter_set_name(filter, shown);
    g_free(shown);
    char **parts = g_strsplit(patterns, ";", -1);
    for (char **p = parts; *p; p++) {
        char *pattern = g_strstrip(*p);
        if (!*pattern) continue;
        gtk_file_filter_add_pattern(filter, strcmp(pattern, "*.*") == 0 ? "*" : pattern);
    }
    g_strfreev(parts);
    return filter;
}

// A path taken relative to a folder (the working folder when there is none), cleaned.
static char *Full_Path(const char *path, const char *folder) {
    char *base = folder ? g_canonicalize_filename(folder, nullptr) : nullptr;
    char *full = g_canonicalize_filename(path, base);
    g_free(base);
    return full;
}

// The starting folder and file. A save dialog offers the file's name for editing; an open
// dialog selects the file when it exists, else opens its folder.
static void Set_Start(GtkFileChooser *chooser, const File_Request *request) {
    if (request->directory) {
        char *folder = Full_Path(request->directory, nullptr);
        gtk_file_chooser_set_current_folder(chooser, folder);
        g_free(folder);
    }
    if (!request->file_name) return;
    char *path = Full_Path(request->file_name, request->directory);
    char *folder = g_path_get_dirname(path);
    if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
    if (request->save) {
        char *name = g_path_get_basename(request->file_name);
        char *shown = g_filename_display_name(name);
        gtk_file_chooser_set_current_name(chooser, shown);
        g_free(shown);
        g_free(name);
    } else if (g_file_test(path, G_FILE_TEST_EXISTS)) {
        gtk_file_chooser_set_filename(chooser, path);
    }
    g_free(folder);
    g_free(path);
}

// The chosen file that does not exist, or null: an open dialog takes only existing files, and
// GTK's own chooser accepts any name typed into its location entry. Freed with g_free.
static char *Missing_File(GtkFileChooser *chooser) {
    GSList *names = gtk_file_chooser_get_filenames(chooser);
    char *missing = nullptr;
    for (GSList *n = names; n && !missing; n = n->next)
        if (!g_file_test((const char *)n->data, G_FILE_TEST_EXISTS)) missing = g_strdup((const char *)n->data);
    g_slist_free_full(names, g_free);
    return missing;
}

// A missing file keeps an open dialog open, with a word why.
static void On_Chooser_Response(GtkDialog *dialog, gint response, gpointer) {
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    if (response != GTK_RESPONSE_ACCEPT || gtk_file_chooser_get_action(chooser) != GTK_FILE_CHOOSER_ACTION_OPEN) return;
    char *missing = Missing_File(chooser);
    if (!missing) return;
    g_signal_stop_emission_by_name(dialog, "response");
    char *shown = g_filename_display_name(missing);
    GtkWidget *message = gtk_message_dialog_new(GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                                GTK_BUTTONS_OK, "%s\nThe file does not exist.", shown);
    g_free(shown);
    g_free(missing);
    gtk_window_set_title(GTK_WINDOW(message), gtk_window_get_title(GTK_WINDOW(dialog)));
    gtk_dialog_run(GTK_DIALOG(message));
    gtk_widget_destroy(message);
}

static GtkWidget *Make_Chooser(const File_Request *request) {
    char *title = Display_Text(request->title);
    GtkFileChooserAction action = request->save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget *dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    request->save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    g_free(title);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // a save dialog names one file; GTK offers several only for opening
    gtk_file_chooser_set_select_multiple(chooser, !request->only && !request->save);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (int i = 0; i < request->filter_count; i++) {
        GtkFileFilter *filter = Make_Filter(request->filter_names[i], request->filter_patterns[i]);
        gtk_file_chooser_add_filter(chooser, filter);
        if (i == 0) gtk_file_chooser_set_filter(chooser, filter);
    }
    Set_Start(chooser, request);
    g_signal_connect(dialog, "response", G_CALLBACK(On_Chooser_Response), nullptr);
    return dialog;
}

// The chosen files as paths on the collected heap, in the dialog's order; the list is freed.
static int Chosen_Files(GSList *names, const char ***paths) {
    struct Free_Names {
        GSList *names;
        ~Free_Names() { g_slist_free_full(names, g_free); }
    } free_names{names};
    int count = (int)g_slist_length(names);
    *paths = Mem_New<const char *>((size_t)count + 1);
    int i = 0;
    for (GSList *n = names; n; n = n->next) (*paths)[i++] = Mem_Strdup((const char *)n->data);
    return count;
}

// The dialog is gone before the files are copied, so nothing raised on the way can leave it
// on the screen.
void Local_Request_File_Native(Value *out, Value *args, int) {
    Set_Logic(out, false);
    if (args[0].type != TYPE_BLOCK) return;
    File_Request request;
    Read_File_Request(&args[0], &request);
    GtkWidget *dialog = Make_Chooser(&request);
    GSList *names = nullptr;
    if (Run_Dialog(dialog) == GTK_RESPONSE_ACCEPT) names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Close_Dialog(dialog);
    const char **paths = nullptr;
    int count = Chosen_Files(names, &paths);
    if (count > 0) {
        Store_Chosen_Files(&args[0], paths, count);
        Set_Logic(out, true);
    }
    Raise_Pending();
}

// --- the message box ---------------------------------------------------------------------------

void Alert_Native(Value *out, Value *args, int) {
    char *text = Display_Text(Form_To_Text(&args[0]));
    GtkWidget *dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text);
    g_free(text);
    gtk_window_set_title(GTK_WINDOW(dialog), "TOVRA/View");
    // GTK 3 no longer draws the icon of the message type by itself; giving the dialog an image
    // turns its type to "other", so the type is set again afterwards
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget *icon = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(icon);
    g_object_set(dialog, "message-type", GTK_MESSAGE_INFO, nullptr);
    Run_Dialog(dialog);
    Close_Dialog(dialog);
    Set_None(out);
    Raise_Pending();
}
