// Until the shell is built, Zelta opens a window that says so.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QString::fromUtf8("Zelta - Gerenciador de Apontamentos\n\nO sistema está em construção."));
    label.setAlignment(Qt::AlignCenter);
    label.setWindowTitle(QString::fromUtf8("Zelta - Gerenciador de Apontamentos"));
    label.resize(640, 360);
    label.show();
    return app.exec();
}
