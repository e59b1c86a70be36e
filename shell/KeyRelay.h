#pragma once
// In place of a desktop-wide keyboard hook: an event filter on the application, so the
// terminal sees only keys typed into its own windows. It passes every key on unchanged.
#include <QObject>

class TForm1;

class TKeyRelay : public QObject {
    Q_OBJECT
public:
    explicit TKeyRelay(TForm1 *form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm1 *form_;
};
