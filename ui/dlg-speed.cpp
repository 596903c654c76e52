/*
 * The custom maximum speed.
 */
#include "ui/dlg-speed.h"

#include <string>

#include "core/resources.h"
#include "core/translate.h"
#include "ui/dlgmodel.h"
#include "ui/inputdlg.h"

// Offers the stored "Speed" value in the text input dialog and writes the typed number back only
// when it lies between 1 and 999999.
enum {
    TXT_CUSTOM_SPEED = 2929,
    TXT_ENTER_CUSTOM_SPEED = 2930,
};

enum { SPEED_LIMIT = 1000000 };

int dlg_custom_speed(GtkWidget *window)
{
    int speed = 0;
    resources_get_int("Speed", &speed);
    InputdlgRequest request = {window, translate_text(TXT_CUSTOM_SPEED), translate_text(TXT_ENTER_CUSTOM_SPEED),
                               std::to_string(speed), 0};
    if (!inputdlg_show(&request)) {
        return 0;
    }
    int n = dlgmodel_decimal(request.text);
    if (n <= 0 || n >= SPEED_LIMIT) {
        return 0; // not a speed: ignored without a message
    }
    // The setter reports success as 0, which becomes 1 here; a refused value gives 0, just as
    // cancelling does.
    return resources_set_int("Speed", n) == 0 ? 1 : 0;
}
