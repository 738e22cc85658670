#include <QTest>
class T : public QObject { Q_OBJECT };
QTEST_MAIN(T)
#include "paycodes_tests.moc"
