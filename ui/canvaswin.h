/*
 * The canvas windows: each video canvas shown in an emulator window as a
 * GtkDrawingArea over a cairo image surface (RGB24) that wraps the canvas's
 * 32-bit surface. The video layer renders the changed rectangles straight
 * into the surface's data and stride; only those areas are queued for
 * drawing. The picture is centred in the drawing area and everything
 * around it is black; at full screen it is scaled (nearest pixel) to the
 * largest size the screen holds at the picture's aspect.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;
struct VideoCanvas;

// Registers the window back end with the host canvas (on a display only).
void canvaswin_init(void);
// Shows the windows made so far (once, at the first frame).
void canvaswin_show_windows(void);
// The drawing area's draw handler: the picture and black around it.
void canvaswin_draw(GtkWidget *area, cairo_t *cr);
// The canvas shown in a window, or null.
VideoCanvas *canvaswin_canvas_of(GtkWidget *window);
// The window of canvas index (0 the VIC-IIe, 1 the VDC, in creation order), or null.
GtkWidget *canvaswin_window(int index);
// The refresh rate in Hz of the monitor a window is on; 0 when unknown.
float canvaswin_refresh_rate(GtkWidget *window);
// Picture offset in the drawing area of the window (centring).
void canvaswin_offset(GtkWidget *window, int *x, int *y);

// Where a picture goes in an area: the picture's rectangle in the area.
struct CanvasPlacement {
    int x, y, width, height;
};
// The largest picture_width x picture_height scaled to fit area_width x
// area_height at its aspect (rounded to whole pixels), centred; with
// integer_steps a whole multiple of the picture (the fitted size when even
// 1x does not fit). Empty sizes give the picture unscaled at 0,0.
CanvasPlacement canvaswin_fit(int area_width, int area_height, int picture_width, int picture_height,
                              int integer_steps);
// The picture's rectangle in the window's drawing area: scaled at full
// screen, 1:1 otherwise.
CanvasPlacement canvaswin_placement(GtkWidget *window);
// Queues the whole picture of every canvas window.
void canvaswin_queue_all(void);

// A rectangle of a canvas's surface, in host pixels (doubling applied).
struct CanvasHostRect {
    int x, y, width, height;
};
// The rectangle widened to whole doubled pixels: at double size an odd x
// (or y) starts one pixel earlier, and an odd end reaches one pixel
// further, so that both halves of every doubled pixel are drawn together.
CanvasHostRect canvaswin_align_rect(CanvasHostRect rect, int double_x, int double_y);
// Renders a host rectangle of the canvas's surface afresh from the draw
// buffer (aligned as above, cut to the surface) and shows it.
void canvaswin_repaint(VideoCanvas *canvas, int x, int y, int width, int height);
