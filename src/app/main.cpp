#include "HiddenTexts.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppTitle());
    QMainWindow window;
    window.setWindowTitle(AppTitle());
    window.resize(464, 264);
    window.show();
    return app.exec();
}
