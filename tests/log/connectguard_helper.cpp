// Run by test_log, one function at a time: each makes a connection as a
// test or a form would, and the test executable's start-up guard
// (tests/support) is what must fail it. "connected" must pass.

#include <QObject>
#include <QTest>

class Sender : public QObject
{
    Q_OBJECT

public:
    explicit Sender(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

signals:
    void changed(int value);
};

class Receiver : public QObject
{
    Q_OBJECT

public slots:
    void take(int value) { last = value; }
    void takeText(const QString &text) { lastText = text; }

public:
    int last = 0;
    QString lastText;
};

// A form whose slot lost a letter of its object's name.
class MisspeltForm : public QObject
{
    Q_OBJECT

public slots:
    void on_buton_changed(int) {}
};

class ConnectGuardHelper : public QObject
{
    Q_OBJECT

private slots:
    void connected()
    {
        Owner o;
        QVERIFY(QObject::connect(o.sender, SIGNAL(changed(int)), o.receiver, SLOT(take(int))));
        emit o.sender->changed(7);
        QCOMPARE(o.receiver->last, 7);
    }
    void noSuchSignal()
    {
        Owner o;
        QObject::connect(o.sender, SIGNAL(chanegd(int)), o.receiver, SLOT(take(int)));
    }
    void noSuchSlot()
    {
        Owner o;
        QObject::connect(o.sender, SIGNAL(changed(int)), o.receiver, SLOT(tkae(int)));
    }
    void incompatibleArguments()
    {
        Owner o;
        QObject::connect(o.sender, SIGNAL(changed(int)), o.receiver, SLOT(takeText(QString)));
    }
    void nullReceiver()
    {
        Owner o;
        Receiver *gone = nullptr;
        QObject::connect(o.sender, SIGNAL(changed(int)), gone, SLOT(take(int)));
    }
    void misspeltAutoConnectedSlot()
    {
        QObject root;
        auto *form = new MisspeltForm;
        form->setParent(&root);
        auto *button = new Sender(form);
        button->setObjectName(QStringLiteral("button"));
        QMetaObject::connectSlotsByName(form);
    }

private:
    // Parenting sends the events at which the guard takes its place.
    struct Owner
    {
        QObject root;
        Sender *sender = new Sender;
        Receiver *receiver = new Receiver;
        Owner()
        {
            sender->setParent(&root);
            receiver->setParent(&root);
        }
    };
};

QTEST_GUILESS_MAIN(ConnectGuardHelper)
#include "connectguard_helper.moc"
