#pragma once
#include <QIcon>

// The buttons' pictures, drawn at run time so the program needs no image files.
namespace app::icons {

QIcon find();       // magnifier
QIcon save();       // floppy disk
QIcon info();       // "i" on a blue disc
QIcon help();       // "?" on a green disc
QIcon exit();       // door with an arrow
QIcon open();       // folder
QIcon pickColumn(); // grid with one column marked
QIcon stop();       // red octagon
QIcon apply();      // green tick
QIcon close();      // red cross

} // namespace app::icons
