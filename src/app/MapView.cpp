// Shows the density map scaled down to the panel. A map is never blown up beyond its own size:
// its text would only get blurred.
#include "app/MapView.h"

#include <QPixmap>
#include <QResizeEvent>

namespace crustdens::app {

MapView::MapView(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MapView::showMap(const QImage& map) {
  map_ = map;
  clear();  // the hint goes even while the panel has no size yet
  fit();
}

void MapView::showText(const QString& text) {
  map_ = QImage();
  setText(text);
}

QSize MapView::sizeHint() const { return QSize(600, 300); }

QSize MapView::minimumSizeHint() const { return QSize(240, 120); }

void MapView::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void MapView::fit() {
  if (map_.isNull()) return;
  const QSize room = contentsRect().size().boundedTo(map_.size());
  if (room.isEmpty()) return;
  setPixmap(QPixmap::fromImage(map_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace crustdens::app
