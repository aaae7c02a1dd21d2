#pragma once
#include <QPixmap>

// The control panel's button pictures (MENUImg), drawn in code and cached on first use.
constexpr int MenuImgCount = 10;
enum MenuPicture : int {
    mpConfigBoard = 0, // download arrow into a board
    mpOpen = 1,        // open folder
    mpSave = 2,        // disk
    mpRunning = 3,     // box running
    mpStopped = 4,     // box stopped
    mpConnected = 5,   // plug in its socket
    mpUnplugged = 6,   // plug pulled out
    mpMemUp = 7,       // memory chip, arrow up
    mpMemDown = 8,     // memory chip, arrow down
    mpNew = 9,         // blank page
};
constexpr int MenuImgSize = 16;

// Picture `index` of MENUImg (16 x 16); an index outside 0..9 gives an empty pixmap.
const QPixmap& MenuImg(int index);
// The help button's own picture (24 x 24): a book.
const QPixmap& HelpImg();
