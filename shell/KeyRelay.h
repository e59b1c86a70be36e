#pragma once
// In place of a desktop-wide keyboard hook: an event filter on the application, so the
// terminal sees only keys typed into its own windows. It passes every key on unchanged.
//
// The keys it takes for the keyboard wizard wait in a queue, in the order they were typed, until
// the wizard's search edit has them: the first key's hand-over comes later (posted), while the
// keys typed after it can reach the status-bar edit sooner, and the wizard opens when it can.
#include <QObject>
#include <QString>

class TForm1;

class TKeyRelay : public QObject {
    Q_OBJECT
public:
    explicit TKeyRelay(TForm1 *form);

    // Adds typed text behind the keys already waiting.
    void Queue(const QString &text);
    // Hands the waiting keys to the wizard's search edit, behind its text, opening the wizard first.
    void PassToWizard();
    const QString &Queued() const { return queued_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm1 *form_;
    QString queued_;
};
