/*
 * Widgets of the dialogs a window test opens: found by a test over the
 * widget tree, by name, or as the mapped top-level of a type, and their
 * place on the screen for xdotool.
 */
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace uitest {

inline GtkWidget *find_widget(GtkWidget *root, const std::function<bool(GtkWidget *)> &test)
{
    if (test(root)) {
        return root;
    }
    GtkWidget *found = nullptr;
    if (GTK_IS_CONTAINER(root)) {
        struct Walk {
            const std::function<bool(GtkWidget *)> *test;
            GtkWidget **found;
        } walk = {&test, &found};
        gtk_container_forall(GTK_CONTAINER(root), [](GtkWidget *child, gpointer data) {
            Walk *w = static_cast<Walk *>(data);
            if (!*w->found) {
                *w->found = find_widget(child, *w->test);
            }
        }, &walk);
    }
    return found;
}

// The mapped top-level window of a type, or null.
inline GtkWidget *mapped_dialog(GType type)
{
    GtkWidget *dialog = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next) {
        GtkWidget *w = GTK_WIDGET(l->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_mapped(w)) {
            dialog = w;
        }
    }
    g_list_free(tops);
    return dialog;
}

inline GtkWidget *named(GtkWidget *dialog, const char *name)
{
    return find_widget(dialog, [name](GtkWidget *w) { return g_strcmp0(gtk_widget_get_name(w), name) == 0; });
}

// The top-left corner of a widget on the screen.
inline void screen_origin(GtkWidget *w, int *x, int *y)
{
    gdk_window_get_origin(gtk_widget_get_window(w), x, y);
    if (!gtk_widget_get_has_window(w)) {
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        *x += a.x;
        *y += a.y;
    }
}

} // namespace uitest
