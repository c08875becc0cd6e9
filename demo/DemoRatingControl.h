#pragma once

#include <TarnOperationMessage64/IMOSSCustomControl.h>

#include <QWidget>

// A custom control of the host: five stars picked with the mouse. It tells the
// module about each interaction with the host events 5539 (press) and 5540
// (release, after the new rating is set), and names itself "Rating N".
class DemoRatingControl : public QWidget, public IMOSSCustomControl
{
    Q_OBJECT
    Q_DISABLE_COPY(DemoRatingControl)

public:
    explicit DemoRatingControl(QWidget* parent = nullptr);

    QString customText() override;
    int rating() const { return m_rating; }
    QSize sizeHint() const override;

signals:
    void ratingChanged(int rating);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int starAt(int x) const;

    int m_rating = 3;
};
