#pragma once
// The acceleration / side-force dialog's pictures, drawn like the device
// pictures: the direction of travel, and the input box built in with its
// sensing arrow along that direction or across it.

#include <QWidget>

class QAbstractButton;
class QPainter;
class QRectF;

namespace vq {

enum class MountingPicture { TravelDirection, Along, Across };

// Paints the picture centred in the area, as large as it fits.
void PaintMountingPicture(QPainter& p, const QRectF& area, MountingPicture which);

// A picture control; a click on it clicks its button (the radio button it
// stands beside), as a click on the button's own text would.
class MountingPictureControl : public QWidget {
public:
    MountingPictureControl(MountingPicture which, QAbstractButton* button, QWidget* parent);
    MountingPicture Which() const { return m_which; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    MountingPicture m_which;
    QAbstractButton* m_button;
};

} // namespace vq
