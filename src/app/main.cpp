/*
 * Creates the Qt application and returns the result of app::runProgram as exit status.
 */
#include "app/Program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return app::runProgram(application);
}
