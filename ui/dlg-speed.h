/*
 * The custom maximum speed (command 196): a percentage typed into the input
 * dialog; 0 < n < 1000000 sets "Speed", anything else is ignored.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

// 1 when "Speed" was set.
int dlg_custom_speed(GtkWidget *window);
