#pragma once
// Where everything sits on the 80 by 30 screen: change the layout here.

struct CellRect {
    int x;
    int y;
    int width;
    int height;
};

// The map view inside the blue frame.
constexpr CellRect MAP_VIEW{1, 1, 50, 28};
// The view is centred on the father or the map cursor, so both sit on its
// middle cell; the title is centred on the same column.
constexpr int MAP_VIEW_CENTRE_X = MAP_VIEW.x + MAP_VIEW.width / 2;
constexpr int MAP_VIEW_CENTRE_Y = MAP_VIEW.y + MAP_VIEW.height / 2;

// The text panels right of the map view, and the dialog box over it.
constexpr CellRect STATUS_PANEL{52, 1, 29, 8};
constexpr CellRect MESSAGE_PANEL{52, 10, 27, 19};
constexpr CellRect DIALOG_PANEL{20, 8, 40, 15};
// The dialog box's red frame: one cell around the dialog panel.
constexpr CellRect DIALOG_FRAME{DIALOG_PANEL.x - 1, DIALOG_PANEL.y - 1, DIALOG_PANEL.width + 2,
                                DIALOG_PANEL.height + 2};
