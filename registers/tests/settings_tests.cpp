#include <QTest>
class T : public QObject { Q_OBJECT };
QTEST_MAIN(T)
#include "settings_tests.moc"
