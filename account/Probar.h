#pragma once
// TFrm_ProBar: a waiting window with a progress ring ("数据加载中..."). Nothing shows it yet.
#include <QColor>
#include <QWidget>

class TCircledProgress;

class TFrm_ProBar : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_ProBar(QWidget *parent = nullptr);
    // Takes on the theme's form colour; colour keying (white) is on unless that colour is black.
    void FormShow(const QColor &formColor);
    bool ColourKeying() const { return Keying; }

    TCircledProgress *scGPCircledProgressBar1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Keying = true;
};

class TCircledProgress : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int Value = 55;
    QString Caption = QStringLiteral("数据加载中...");
    QColor Background = Qt::white;

protected:
    void paintEvent(QPaintEvent *event) override;
};
