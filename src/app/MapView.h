// The window's map panel: a label that shows the last run's density map scaled to fit, keeping
// its aspect ratio, or a short text while there is no map. It keeps the map at full size for
// saving and rescales its copy on screen whenever the panel changes size.
#pragma once

#include <QImage>
#include <QLabel>

class QResizeEvent;

namespace crustdens::app {

class MapView : public QLabel {
  Q_OBJECT

 public:
  explicit MapView(QWidget* parent = nullptr);

  void showMap(const QImage& map);
  // Drops the map, if any, and shows the text instead.
  void showText(const QString& text);

  bool hasMap() const { return !map_.isNull(); }
  // The map at full size; null while there is none.
  const QImage& map() const { return map_; }

  // Fixed hints, and no height-for-width from the wrapped hint text: neither the shown pixmap
  // nor the text may feed back into the layout that sizes the panel.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return false; }
  int heightForWidth(int) const override { return -1; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  QImage map_;
};

}  // namespace crustdens::app
