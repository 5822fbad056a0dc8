// A GTK module for the window tests (loaded through GTK_MODULES into the interpreter under
// test): whenever a dialog appears on the screen it writes what the dialog shows to the file
// named by TOVRA_GUI_PROBE_OUT, read back from the widgets themselves, one fact a line:
//   dialog TITLE | action open|save | multiple yes|no | filter NAME (each filter) |
//   combo ACTIVE-TEXT (each visible combo box) | folder PATH | name TEXT |
//   message-type info|... | text TEXT | image ICON-NAME (each visible image) | button LABEL
#include <gtk/gtk.h>

#include <cstdio>

static FILE *Out;

static void Line(const char *key, const char *text) {
    fprintf(Out, "%s %s\n", key, text ? text : "");
}

static void Walk(GtkWidget *widget, gpointer) {
    if (!gtk_widget_get_visible(widget)) return;
    if (GTK_IS_COMBO_BOX_TEXT(widget)) {
        char *text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(widget));
        Line("combo", text);
        g_free(text);
    }
    if (GTK_IS_IMAGE(widget) && gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_ICON_NAME) {
        const char *name = nullptr;
        gtk_image_get_icon_name(GTK_IMAGE(widget), &name, nullptr);
        Line("image", name);
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), Walk, nullptr);
}

static void Describe_Chooser(GtkFileChooser *chooser) {
    GtkFileChooserAction action = gtk_file_chooser_get_action(chooser);
    Line("action", action == GTK_FILE_CHOOSER_ACTION_SAVE ? "save" : action == GTK_FILE_CHOOSER_ACTION_OPEN ? "open" : "other");
    Line("multiple", gtk_file_chooser_get_select_multiple(chooser) ? "yes" : "no");
    Line("overwrite-confirmation", gtk_file_chooser_get_do_overwrite_confirmation(chooser) ? "yes" : "no");
    GSList *filters = gtk_file_chooser_list_filters(chooser);
    for (GSList *f = filters; f; f = f->next) Line("filter", gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(filters);
    GtkFileFilter *current = gtk_file_chooser_get_filter(chooser);
    Line("current-filter", current ? gtk_file_filter_get_name(current) : "");
    char *folder = gtk_file_chooser_get_current_folder(chooser);
    Line("folder", folder);
    g_free(folder);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        char *name = gtk_file_chooser_get_current_name(chooser);
        Line("name", name);
        g_free(name);
    }
}

static void Describe_Message(GtkMessageDialog *dialog) {
    GtkMessageType type;
    char *text = nullptr;
    g_object_get(dialog, "message-type", &type, "text", &text, nullptr);
    Line("message-type", type == GTK_MESSAGE_INFO ? "info" : type == GTK_MESSAGE_WARNING ? "warning"
                         : type == GTK_MESSAGE_ERROR ? "error" : type == GTK_MESSAGE_QUESTION ? "question" : "other");
    Line("text", text);
    g_free(text);
}

static void Describe_Buttons(GtkDialog *dialog) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget *area = gtk_dialog_get_action_area(dialog);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GList *children = area ? gtk_container_get_children(GTK_CONTAINER(area)) : nullptr;
    for (GList *c = children; c; c = c->next)
        if (GTK_IS_BUTTON(c->data) && gtk_widget_get_visible(GTK_WIDGET(c->data)))
            Line("button", gtk_button_get_label(GTK_BUTTON(c->data)));
    g_list_free(children);
}

// Runs once the dialog has been painted, so every widget holds what the user sees.
static gboolean Describe(gpointer data) {
    GtkWidget *dialog = GTK_WIDGET(data);
    Line("dialog", gtk_window_get_title(GTK_WINDOW(dialog)));
    if (GTK_IS_FILE_CHOOSER(dialog)) Describe_Chooser(GTK_FILE_CHOOSER(dialog));
    if (GTK_IS_MESSAGE_DIALOG(dialog)) Describe_Message(GTK_MESSAGE_DIALOG(dialog));
    Describe_Buttons(GTK_DIALOG(dialog));
    Walk(dialog, nullptr);
    Line("end", "");
    fflush(Out);
    g_object_unref(dialog);
    return G_SOURCE_REMOVE;
}

static gboolean On_Map(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
    GObject *widget = (GObject *)g_value_get_object(&params[0]);
    if (GTK_IS_DIALOG(widget)) g_timeout_add(300, Describe, g_object_ref(widget));
    return TRUE;
}

extern "C" G_MODULE_EXPORT void gtk_module_init(gint *, gchar ***) {
    const char *path = g_getenv("TOVRA_GUI_PROBE_OUT");
    Out = path ? fopen(path, "a") : nullptr;
    if (!Out) return;
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, On_Map, nullptr, nullptr);
}
