// 000000-ZELTA: the one executable. It opens the main form; everything else happens in the
// form's events.
#include "main_form.h"

#include <QApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A file grown past the user's size limit is a failed write the program tells, as a full
    // disk is, never the end of the station.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zelta");
    zelta::shell::MainForm form;
    // The program ends when the main form has closed (its Closed event has run by then).
    QObject::connect(&form, &QDialog::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return QApplication::exec();
}
