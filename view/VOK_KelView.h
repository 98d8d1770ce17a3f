#pragma once

#include "model/VOK_File.h"
#include "view/VOK_PlotColours.h"
#include "view/VOK_TextAttributes.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <vector>

class QMenu;
class QPainter;
class QTimer;
class VOK_File;
class VOK_PlotDataSource;
class VOK_DotCache;
class VOK_LabelCache;
class VOK_StaticLayer;
struct VOK_DistributionBand;
namespace VOK_Distribution {
struct Bins;
}

// The plot. Keeps no records: it asks its document through VOK_PlotDataSource (not owned) on
// every frame, paint and event.
//
// Plot coordinates: points as 32-bit floats, origin at the lower left corner of the view, y
// growing upward (the widget's own coordinates have y growing downward; toPlot and toWidget
// convert). Every point and rectangle exchanged with the document is in plot coordinates.
class VOK_KelView : public QWidget
{
    Q_OBJECT

public:
    explicit VOK_KelView(QWidget* parent = nullptr);
    ~VOK_KelView() override;

    void setDataSource(VOK_PlotDataSource* dataSource) { m_dataSource = dataSource; }
    VOK_PlotDataSource* dataSource() const { return m_dataSource; }

    // --- State, drawing, scrolling ---

    // The push profile: 69 factors by whole-pixel vertical distance from the pointer.
    const std::vector<float>& gauss() const { return m_gauss; }

    // Whether the current animation step marks the dot nearest to the pointer.
    bool setNearest() const { return m_setNearest; }
    void setSetNearest(bool on) { m_setNearest = on; }
    // A drag of entries out of the view is under way.
    bool copy() const { return m_copy; }
    void setCopy(bool on) { m_copy = on; }
    // The layout is frozen: the animation leaves the dots where they are.
    bool locked() const { return m_lock; }
    void setLocked(bool on) { m_lock = on; }
    // A rubber band is being dragged; the drawing outlines selectionRect().
    bool selection() const { return m_selection; }
    void setSelection(bool on) { m_selection = on; }
    bool penMoving() const { return m_penMoving; }
    void setPenMoving(bool on) { m_penMoving = on; }
    // The last pointer move was in the axis grabber zone.
    bool moveYAxis() const { return m_moveYAxis; }
    void setMoveYAxis(bool on) { m_moveYAxis = on; }
    // The vertical axis as a fraction of the view's width.
    float yAxisAdjustmentFactor() const { return m_yAxisAdjustmentFactor; }
    void setYAxisAdjustmentFactor(float f) { m_yAxisAdjustmentFactor = f; }
    // The animation timer (period 0.041 s), owned; null while stopped.
    QTimer* renderTimer() const { return m_renderTimer; }
    // The bounds at the end of the last drawing pass that had records; all zero at first.
    QRectF lastbounds() const { return m_lastbounds; }
    void setLastbounds(const QRectF& r) { m_lastbounds = r; }
    float labelOpacity() const { return m_labelOpacity; }
    void setLabelOpacity(float opacity) { m_labelOpacity = opacity; }
    QColor highlightColor() const { return m_highlightColor; }
    // Seconds since 1970 of the last pointer move; 0 before the first.
    double lastMove() const { return m_lastMove; }
    // The clock of lastMove: seconds since 1970, now.
    static double secondsSince1970();
    void setLastMove(double secondsSince1970) { m_lastMove = secondsSince1970; }
    // The pointer is inside the view.
    bool mouseOverKEL() const { return m_mouseOverKEL; }
    void setMouseOverKEL(bool on) { m_mouseOverKEL = on; }
    // Strength of the push; 0 turns it off.
    double magnet() const { return m_magnet; }
    void setMagnet(float strength) { m_magnet = double(strength); }
    int trackingRectTag() const { return m_trackingRectTag; }
    void setTrackingRectTag(int tag) { m_trackingRectTag = tag; }
    // Plot coordinates, stored as 32-bit floats.
    QPointF currentPoint() const { return m_currentPoint; }
    void setCurrentPoint(QPointF p) { m_currentPoint = floatPoint(p); }
    QPointF downPoint() const { return m_downPoint; }
    void setDownPoint(QPointF p) { m_downPoint = floatPoint(p); }
    // The pointer position that the animation and the drawing use.
    QPointF mouseCoordinates() const { return m_mouseCoordinates; }
    void setMouseCoordinates(QPointF p) { m_mouseCoordinates = floatPoint(p); }
    // Name labels of all dots and the empty view's text; the nearest dot's label; the texts
    // along the bottom edge. attribsDictHighlighted is made and kept but never read.
    VOK_TextAttributes& attribsDict() { return m_attribsDict; }
    VOK_TextAttributes& attribsDictHighlighted() { return m_attribsDictHighlighted; }
    VOK_TextAttributes& attribsDictNearest() { return m_attribsDictNearest; }
    VOK_TextAttributes& attribsDictXAxisLabels() { return m_attribsDictXAxisLabels; }
    void setAttribsDict(int size);
    void setAttribsDictNearest(int size);
    void setAttribsDictXAxisLabels(int size);

    // The cursor shown over the plot, which also tells the drag handlers their mode: open hand
    // (hand scroll), pointing hand (axis drag, and the drawing shows the axis grabber), arrow.
    Qt::CursorShape currentCursor() const { return m_currentCursor; }
    void setCurrentCursor(Qt::CursorShape shape);

    // Index in objects() of the one record whose nearest flag is set, -1 when none is,
    // NearestUnknown when not known. The drawing trusts it rather than searching a million
    // records for the flag, so whoever sets or clears nearest flags keeps it true: the
    // animation frame after its search, the pointer leaving, the layout (which finds it).
    static constexpr int NearestUnknown = -2;
    int nearestIndex() const { return m_nearestIndex; }
    void setNearestIndex(int index) { m_nearestIndex = index; }

    // Largest distance, in points, of any record's y from its orig_y since the last layout. The
    // drawing finds the rows to paint by their rest positions and widens its band by this much,
    // so whatever moves dots away from their rest (the animation) reports it here.
    float displacementBound() const { return m_displacementBound; }
    void noteDisplacement(float distance);
    void resetDisplacement() { m_displacementBound = 0.0f; }

    // Colours and the dot's rectangle of a record (plot coordinates, radius
    // max(drawingSize, 0.5)^(1/4) × dotZoom).
    QColor getColorForDot(const VOK_File& file) const
    {
        return getColorForDot(file, file.nearest());
    }
    QColor getColorForName(const VOK_File& file) const
    {
        return getColorForName(file, file.nearest());
    }
    // The colours of the scheme in effect (VOK_plotColourScheme), for this view's palette.
    const VOK_PlotColours& colours() const { return m_colours; }
    QRectF makeDotRect(const VOK_File& file) const { return makeDotRect(file, file.y()); }
    // The same for the record drawn as if nearest were as given, at height y.
    QColor getColorForDot(const VOK_File& file, bool nearest) const;
    QColor getColorForName(const VOK_File& file, bool nearest) const;
    QRectF makeDotRect(const VOK_File& file, float y) const;
    // "%i G", "%i M", "%i k" or "%i b", 64-bit.
    static QString sizeAsString(qint64 bytes);
    // The rubber band spanned by downPoint and currentPoint.
    QRectF selectionRect() const;

    // Geometry in plot coordinates. The frame is the plot's logical rectangle: its width is the
    // view's, its height the layout's (at least the visible height), a float of any size. In a
    // scroll view the widget only fills the viewport and the scroll view's offset says which
    // part of the frame it shows. Bounds are (0, 0, width, frame height).
    QRectF bounds() const;
    float frameWidth() const { return float(width()); }
    float frameHeight() const;
    // The part of the frame that the scroll view shows; the whole view when it has none.
    QRectF visibleRect() const;
    // Height of the enclosing clip view (the scroll view's viewport); 0 without one.
    float clipHeight() const;
    // The layout's height for the frame. In a scroll view the frame keeps contentHeight and
    // otherwise fills the clip view (height is then what that gives); records the bounds the
    // layout used as lastbounds. Without a scroll view the widget takes the height.
    void setFrameHeight(float height, float contentHeight);
    void setFrameHeight(float height) { setFrameHeight(height, height); }
    // Corrects a scroll point (the lower left corner of the visible region) to one that the
    // clip view can show, and scrolls there.
    QPointF constrainScrollPoint(QPointF p) const;
    void scrollPoint(QPointF p);
    class VOK_ScrollView* scrollView() const;

    // Widget coordinates (y down, the viewport's) and plot coordinates (y up, the frame's).
    QPointF toPlot(QPointF widgetPoint) const;
    QPointF toWidget(QPointF plotPoint) const;
    // The plot y of the widget's top edge: the frame height less the scroll offset.
    double visibleTop() const;

    // mouseCoordinates clamped in place into the plot area (x from visible x + axis to
    // width − 10, y from visible y + 15 to height − 10; the lower limits win).
    QPointF checkIfMouseCoordinatesWithinKELBounds();

    // The text under the pointer at the bottom right: the horizontal value at the clamped
    // pointer's x, a date or a byte count (64-bit); empty for another axis.
    QString valueUnderPointer();
    // The text of a plot without records: "Reading FOLDER…" while its folder loads, "No entries
    // match" while a name or selection filter hides every entry, else "Drag your folder here".
    QString emptyText() const;

    // The drawing pass into any painter (a widget, an image), for the region visible; with an
    // exposed rectangle (widget coordinates) only the rows that can paint into it are visited,
    // every pixel inside it coming out as the whole pass paints it.
    void drawPlot(QPainter& painter, const QRectF& exposed = QRectF());
    // The pass as the widget paints it, for the exposed region (widget coordinates): what does
    // not follow the pointer comes from the static layer, an image of the visible region with
    // every record at rest and none marked nearest, drawn again when its size, pixel ratio,
    // scroll position or content changes; the rows of records off their rest or marked nearest,
    // the bottom strip and the rubber band are drawn by the whole pass. Every pixel comes out as
    // drawPlot paints it. Painters that are not an integer scale of a 32-bit image get drawPlot.
    void paintRegion(QPainter& painter, const QRegion& exposed);
    // How often the static layer was drawn (tests, benchmarks).
    int staticLayerDraws() const { return m_staticLayerDraws; }
    // What the last animation frame asked to repaint (widget coordinates): the rows of the dots
    // that moved and of the nearest dots before and after, each widened by how far a record
    // paints from its y, and the bottom strip; empty when the frame changed nothing shown.
    QRegion lastFrameRegion() const { return m_lastFrameRegion; }

    static QPointF floatPoint(QPointF p) { return QPointF(float(p.x()), float(p.y())); }

    // --- Animation, pointer and keys ---
    // The frame timer: every 0.041 s (precise) on the main thread, sending move(). Starting a
    // running timer and stopping a stopped one do nothing; stopping logs "timer stopped".
    void startTimer();
    void stopTimer();
    // One frame: nothing with no records or 2.0 s after the last pointer move; otherwise the
    // nearest search (while the pointer is over the view), the push of every dot (unless
    // locked), the info panel and a redraw of what changed: none when no dot moved, the nearest
    // dot is the same and the pointer did not move.
    void move();
    // The displacement step of one record for the pointer's height (the plain step; frames
    // take a path that leaves every record with the same bits).
    void calculateNeridPositionForDot(VOK_File& file);
    // Toggles the lock and redraws.
    void lock();
    // Takes the pointer's plot position again from where it stands on the view, after a layout
    // or a scroll moved the plot under a still pointer, and lets the animation run for it.
    // Nothing while the pointer is outside, before it was first seen, or while a button is down.
    void retakePointer();
    // Whoever writes y, force_y or nearest flags of the document's records other than the
    // layout and the frames calls this, so that the next frame visits every record.
    void animationStateChanged();

    // x clamped into the axis range: 60 at least, the width − 50 (truncated) at most; the
    // lower limit wins when they cross.
    int checkIfYAxisPositionWithinBorderBounds(int x) const;
    // Keeps the axis at its fraction of the width; logs "x for y: %i" with the unclamped x.
    void adjustPositionOfYAxis();
    bool acceptsFirstResponder() const { return true; }
    // The plot's context menu, owned by the caller: Open, Copy, Show in File Manager, Select
    // All, Deselect All. With onPointer, a press at widgetPos on an unselected dot first makes
    // that dot the selection, as a plain click does; the keyboard's menu key changes nothing.
    std::unique_ptr<QMenu> contextMenuAt(QPointF widgetPos, bool onPointer);

    // --- Keys: the current entry (VOK_KelViewKeys.cpp) ---
    // The shown entries in name order: place p is objects()[indexAtPlace(p)] (the list's own
    // order while the last layout's order does not match the list).
    int placeCount() const;
    int indexAtPlace(int place) const;
    // -1 when the index is not in objects().
    int placeOfIndex(int index) const;
    // Index of a record in files, -1 when it is not there (or gone); hint is tried first and
    // left at the answer.
    static int indexOfRecord(const VOK_FileList& files, const std::weak_ptr<VOK_File>& record,
                             int& hint);
    // The keyboard's current entry, an index in objects(); -1 when none is shown.
    int currentIndex() const;
    // Makes objects()[index] current: the highlighted entry, shown in the info panel and
    // scrolled into view (unless told not to). The pointer's highlight gives way to it until
    // the pointer moves.
    void setCurrentIndex(int index, bool scrollIntoView = true);
    // Makes objects()[index] current and toggles its selection, as Ctrl+Space does.
    void toggleSelection(int index);
    // The keyboard holds the highlight: the pointer has not moved since the last key.
    bool keyboardHasMark() const { return m_keyMark; }

    // --- Drag and drop ---
    // The drop (the data helpers are in VOK_KelViewDragDrop.h): when the drag's first local path
    // is a folder, it becomes the document's folder, is read in line before this returns and
    // enters the recent list. A plain file, a path that is gone or anything else changes
    // nothing. The drop counts as done in every case.
    bool performDragOperation(const class QMimeData* data);
    // Drags the selected entries out, all in one drag offering copy, then logs "drag out: %@"
    // for each path in list order. Nothing selected: no drag, no log line. Returns when the
    // drag is over; never touches the clipboard.
    void startDragOut();

    // --- Distribution band (VOK_KelViewDistribution.cpp) ---
    // The band above the bottom strip that counts the shown records per bin along the axis;
    // clicking a bar or dragging across the band narrows the plot to it. Off at first, and
    // while off the view is as without it.
    void setShowsDistribution(bool on);
    bool showsDistribution() const;
    // Its height in points; 0 while off.
    float distributionHeight() const;
    // The bins the band shows, counted again after a layout; null while off or without records.
    const VOK_Distribution::Bins* distribution();
    // The bin under the pointer, -1 for none.
    int hoveredBin() const;
    // What the band says of bin i: its name, how many entries and their total size.
    QString binText(int i);
    // The plot was laid out: the band counts again before it is drawn.
    void layoutDidChange();

Q_SIGNALS:
    // Printable text typed over the plot: the search starts with it.
    void searchTyped(const QString& text);
    // Keys changed selection flags.
    void selectionEdited();

protected:
    // --- State, drawing, scrolling (protected) ---
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // --- Animation, pointer and keys (protected) ---
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // --- Drag and drop (protected) ---
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    VOK_PlotDataSource* m_dataSource = nullptr;
    // --- State, drawing, scrolling (private) ---
    void buildGauss();
    // Takes VOK_plotColourScheme for the palette and redraws.
    void takeColours();
    VOK_ColourScheme m_colourScheme = VOK_ColourScheme::Classic;
    VOK_PlotColours m_colours = VOK_PlotColours::classic();
    void watchWindow();
    void drawDots(QPainter& p, const QRectF& V, const QRectF& exposed);
    // How far from its y a record paints (dot, label), in points.
    double paintReach() const;
    // The view's rows that the bottom strip, the distribution band and the range's ends cover.
    QRect bottomRows(const QRectF& V) const;
    // The view's full-width rows between two plot heights.
    QRect widgetRows(double low, double high) const;
    QRegion m_lastFrameRegion;
    // The pointer and cursor the last frame that painted drew (NaN before the first).
    QPointF m_framePointer{qQNaN(), qQNaN()};
    Qt::CursorShape m_frameCursor = Qt::ArrowCursor;
    // One record's dot and label, drawn at height y as if its nearest flag were nearest.
    void drawDot(QPainter& p, const VOK_File& file, float y, bool nearest, const QRectF& V,
                 double top, float labelSize, bool allNames);
    // The records whose rest height lies within [low, high] (all of them when the name order
    // does not say), in list order: later records paint over earlier ones.
    void restRowsBetween(double low, double high, std::vector<int>& rows) const;
    // The label size the pass draws at: the highlighted size times the font factor, 2 at least.
    float labelSize() const;
    void fillBackground(QPainter& p, const QRect& r);
    // Everything above the background, only what can reach exposed (widget coordinates) when
    // it is not empty.
    void drawLayers(QPainter& p, const QRectF& exposed);
    void drawStaticLayer(QPainter& p, const QRectF& V, double top, double reach);
    void drawYAxisLine(QPainter& p, const QRectF& V, const QRectF& B, const QRectF& exposed);
    // The horizontal axis and the value under the pointer.
    void drawXAxis(QPainter& p, const QRectF& V, const QRectF& B);
    void drawWhiteOverlay(QPainter& p, const QRectF& V, double top);
    void drawSizeForNearestInBottomLeftCorner(QPainter& p, const QRectF& V, double top);
    void drawMouseLocationPointer(QPainter& p, const QRectF& V, double top);
    void drawYAxisGrabber(QPainter& p, const QRectF& V, double top);
    void drawEmptyView(QPainter& p, const QRectF& B);
    // A text into a rectangle in plot coordinates, as the attribute set says.
    void drawText(QPainter& p, const QString& text, const QRectF& plotRect, double top,
                  const VOK_TextAttributes& attributes);

    std::vector<float> m_gauss;
    bool m_setNearest = true;
    bool m_copy = false;
    bool m_lock = false;
    bool m_selection = false;
    bool m_penMoving = false;
    bool m_moveYAxis = false;
    float m_yAxisAdjustmentFactor = 0.0f;
    QTimer* m_renderTimer = nullptr;
    QRectF m_lastbounds;
    float m_labelOpacity = 0.15f;
    QColor m_highlightColor;
    double m_lastMove = 0.0;
    bool m_mouseOverKEL = true;
    double m_magnet = 0.0;
    int m_trackingRectTag = 0;
    QPointF m_currentPoint;
    QPointF m_downPoint;
    QPointF m_mouseCoordinates;
    VOK_TextAttributes m_attribsDict;
    VOK_TextAttributes m_attribsDictHighlighted;
    VOK_TextAttributes m_attribsDictNearest;
    VOK_TextAttributes m_attribsDictXAxisLabels;

    Qt::CursorShape m_currentCursor = Qt::ArrowCursor;
    int m_nearestIndex = NearestUnknown;
    float m_displacementBound = 0.0f;
    bool m_shownOnce = false;
    QPointer<QWidget> m_watchedWindow;
    std::unique_ptr<VOK_DotCache> m_dotCache;
    std::unique_ptr<VOK_LabelCache> m_labelCache;
    std::vector<int> m_paintRows; // reused by every pass
    std::vector<int> m_layerRows; // the rows paintRegion looks at
    std::vector<std::pair<double, double>> m_liveBands;
    std::unique_ptr<VOK_StaticLayer> m_staticLayer;
    QImage m_scratch; // where paintRegion draws the live rows
    int m_staticLayerDraws = 0;
    quint64 m_lastPassKey = 0; // what the last pass through paintRegion was drawn from

    // --- Animation, pointer and keys (private) ---
    void mouseEntered();
    void mouseExited();
    void mouseMoved(QPointF p);
    void mouseDragged(QMouseEvent* event);
    // Lays the plot out again unless locked, and redraws: what giving up the focus does.
    void resignPlot();
    void startDragOutFromPress();
    bool pressOnSelectedDot(QPointF p) const;
    // Index in objects() of the dot nearest to p (plot coordinates) among those p lies on, -1
    // for none; only selected dots with selectedOnly.
    int dotAt(QPointF p, bool selectedOnly) const;
    void endHandScroll();
    // A hand scroll starts from the visible region's corner and the pointer's exact plot point.
    void beginHandScroll(QPointF exactPointer);
    QPointF m_handDown;
    std::shared_ptr<class VOK_AnimationEngine> m_engine; // made by the first frame
    // Where the pointer was last seen on the view, in widget coordinates; the view fills its
    // viewport, so a scroll leaves it where it is.
    QPointF m_pointerWidgetPos;
    bool m_pointerSeen = false;
    // The record the last frame marked nearest: a filter may hide it from objects() with its
    // mark, so it is cleared on its own when another is marked and when the pointer leaves.
    // Weak: it must not keep a replaced scan alive.
    std::weak_ptr<VOK_File> m_markedRecord;
    // Widget coordinates of the press.
    QPointF m_pressWidgetPos;
    // The left button went down on the view.
    bool m_buttonDown = false;
    // Pressed on a selected dot: a drag out once the pointer moves far enough.
    bool m_pendingDragOut = false;
    // Space went down while the button was down: the hand scroll starts where it is.
    bool m_handAnchorPending = false;
    // What had the focus when the pointer came and took it.
    QPointer<QWidget> m_focusBefore;
    // The window's width at the view's last resize, 0 before the first.
    int m_windowWidth = 0;

    // --- Keys (private) ---
    bool currentKey(QKeyEvent* event);
    // The visual row (0 at the top) of a place and back: the name order runs down the plot
    // or, flipped, up it.
    int rowOfPlace(int place) const;
    // Where Up or Down starts: the pointer's highlight, else the current entry, else -1.
    int keyStart() const;
    // The first entry from the top (or the bottom) that the visible region shows.
    int firstVisibleIndex(bool fromTop) const;
    void scrollToIndex(int index);
    // Shift with a move: the rows from the anchor to index are selected, those that the last
    // extension took beyond them are let go.
    void extendSelection(int index);
    void toggleCurrent();
    // Return with nothing selected opens the current entry: it becomes the selection first.
    bool selectCurrentIfNoneSelected();
    // At the current entry after keys, else at fallback (widget coordinates).
    void showMenuAtCurrent(QPointF fallback);
    // A press after keys: the dot nearest to the pointer is marked again, as a frame would.
    void pointerTakesMark(QPointF widgetPos);
    std::weak_ptr<VOK_File> m_current;
    std::weak_ptr<VOK_File> m_anchor;
    std::weak_ptr<VOK_File> m_extentEnd;
    bool m_keyMark = false;
    mutable int m_placeHint = -1;
    mutable int m_indexHint = -1;
    // The platform turns the Menu key into a context menu event of the same time as the key.
    quint64 m_menuEventTime = 0;
    // --- Distribution band (private) ---
    std::unique_ptr<VOK_DistributionBand> m_band;
    // The band in plot coordinates: above the bottom strip, the visible width.
    QRectF distributionRect(const QRectF& V) const;
    void drawDistribution(QPainter& p, const QRectF& V, double top);
    // While a range narrows the plot: its values at the two ends of the axis.
    void drawRangeEnds(QPainter& p, const QRectF& V, double top);
    // The band's share of the pointer: true when it took the event.
    bool distributionPress(QMouseEvent* event);
    bool distributionDrag(QMouseEvent* event);
    bool distributionRelease(QMouseEvent* event);
    void distributionHover(QPointF plotPoint);
    // The bin of bins under a point of the plot, -1 for none.
    int binAt(const VOK_Distribution::Bins& bins, QPointF plotPoint) const;

    // --- Drag and drop (private) ---
    // Makes the plot a drop target as the view is made (runs as a member initialiser).
    bool registerForDraggedTypes();
    bool m_registeredForDrops = registerForDraggedTypes();
};
