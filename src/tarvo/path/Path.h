// The path of a graphics context and of every script Path object: a list of
// contours built with the canvas path operations, in device space.
//
// Every input point is mapped through the matrix the path shares with its
// owner (when it has one) before it reaches a contour, so later changes of
// the owner's matrix apply to later points only. The path caches three
// derived results, each with its own dirty flag, all set by every operation
// that changes the geometry: the polylines (one flattened Point3D list per
// contour, in contour order), the fill tessellation and the stroke
// tessellation. A cached result is rebuilt on the first request after a
// change; an unchanged one is only recoloured.
//
// While it is built the path classifies itself. A path whose contours are
// only single rectangles (type 7) and arcs alone in their contour (type 8,
// possibly after a moveTo) of one orientation is simple; any other path is
// complex. A simple path is filled by the quick fills (a rectangle as two
// triangles, an arc contour as a convex polygon or a fan) when that is
// exact: the contours' boxes do not overlap each other and every arc
// contour is convex or star-shaped from its fan centre. A complex path with
// one contour that can enclose anything is filled as a convex polygon or a
// fan when that contour is convex or star-shaped
// (Tessellator::fillStarShaped). Otherwise the general fill resolves
// overlaps by the nonzero rule. Either way no pixel of a fill
// is covered twice. Contours made only by addLines or addLineStrip leave the
// classification alone; a simple path does not fill them.
//
// A closed sub-path (closePath, rect) is stroked as one line from its start
// back to it: its last segment is joined to its first with the stroke's
// join, and it gets no caps.
//
// Building reuses everything: beginPath keeps the pooled contours, their
// segments, the polyline vectors and the tessellations, so a path rebuilt
// every frame stops allocating once its pools are warm. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/path/Contour.h"
#include "tarvo/path/TessellationData.h"
#include "tarvo/path/Tessellator.h"

namespace tarvo {
namespace path {

class Path;
typedef std::shared_ptr<Path> SPPath;

class Path : public Contour {
 public:
  // The flattening tolerance until setQuality gives another: the process's
  // default render quality.
  static constexpr float DEFAULT_TOLERANCE = 20.0f;

  Path();
  // A copy of the other path's contours (cloned), its classification, its
  // tolerance and dirty flags, and deep copies of its clean caches; the
  // matrix is shared, the style strings are not copied.
  Path(const Path& other);
  Path& operator=(const Path&) = delete;
  ~Path() override;

  // Shares the matrix that maps later input points; null maps nothing.
  void setMatrix(const SPTransformationMatrix& matrix);
  const SPTransformationMatrix& getMatrix() const { return matrix; }
  // The flattening tolerance (arcs and curves use it). Takes effect when the
  // polylines are next rebuilt. A tolerance that is not positive and finite
  // is ignored.
  void setQuality(float tolerance);
  float getQuality() const { return tolerance; }
  // The largest flattening scale: under a larger one arcs and curves get
  // no more points (their chords then lie up to a quarter pixel times
  // scale / MAX_FLATTENING_SCALE from them on the screen: a pixel at 16384).
  // What bounds the points is each curve's own cap (MAX_FLATTENED_CHORDS,
  // ArcSegment::MAX_FLATTENED_POINTS), as for a path built at that size;
  // this keeps the tolerance a positive number.
  static constexpr float MAX_FLATTENING_SCALE = 4096.0f;
  // The smallest: under a smaller one they get no fewer.
  static constexpr float MIN_FLATTENING_SCALE = 1.0f / 256.0f;
  // How much larger than its coordinates the path is drawn (a retained path
  // under a scaling transform): arcs and curves are flattened for that
  // size, as if the tolerance were divided by it, with more points drawn
  // enlarged and fewer drawn reduced. Clamped to [MIN_FLATTENING_SCALE,
  // MAX_FLATTENING_SCALE]; a value that is not a number counts as 1. A
  // change marks every cache stale.
  void setFlatteningScale(float scale);
  float getFlatteningScale() const { return flatteningScale; }

  // The building operations ignore a call with an argument that is not
  // finite, as the canvas does.
  void beginPath();
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void quadraticCurveTo(float cpx, float cpy, float x, float y);
  void bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y);
  void closePath();
  // An arc from startAngle to endAngle (radians) in the given direction, as
  // the canvas draws it: the whole circle when the angles are a turn or more
  // apart that way, else the way from the start point to the end point.
  // Equal angles or a radius of 0 add only the start point (a line to it,
  // or the start of a sub-path). Under a transform that is not a rotation
  // with a uniform scale the circle becomes an ellipse.
  void arc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle);
  // The canvas arcTo: a line to the first tangent point and the short arc of
  // the given radius between the two tangents, rounded in user space;
  // degenerate input draws a straight line to (x1, y1).
  void arcTo(float x1, float y1, float x2, float y2, float radius);
  void rect(float x, float y, float width, float height);
  // Map x and y of every point in place (z is kept) and append them to the
  // current contour as one line strip. addLines points carry
  // Tessellator::LINE_SEPARATOR_Z in the first point of every pair, which
  // the stroker draws as independent lines.
  void addLines(std::vector<Point3D>& points);
  void addLineStrip(std::vector<Point3D>& points);

  // The polylines, one per contour (an empty one for a contour without
  // segments), rebuilt when stale.
  const SPPolylines& getPolylines();
  // The fill, coloured with *color or plain (color null).
  SPTessellationData& getFillTessellation(const uint32_t* color);
  // The stroke for a width in device units, rebuilt when the path, the width,
  // the cap, the join or (for miter joins) the miter limit changed.
  SPTessellationData& getStrokeTessellation(int lineCap, int lineJoin, const uint32_t* color, float width,
                                            float miterLimit = Tessellator::DEFAULT_MITER_LIMIT);
  // The stroke as the canvas draws it under the path's matrix as it is now:
  // the width is in user units, and the line is stroked in user space and
  // drawn through the matrix's linear part, so that a non-uniform scale or a
  // skew widens and slants the line as it does the path. Under a rotation
  // with a uniform scale (or no matrix) this is getStrokeTessellation with
  // the width scaled. A matrix that cannot be inverted strokes nothing.
  SPTessellationData& getTransformedStrokeTessellation(int lineCap, int lineJoin, const uint32_t* color, float width,
                                                       float miterLimit = Tessellator::DEFAULT_MITER_LIMIT);
  // A box that holds that stroke.
  Rect getTransformedStrokeBoundingBox(float width) const;
  // The union of the boxes of the contours that have segments; (0, 0, -1, -1)
  // when none has.
  Rect getBoundingBox() const;
  // The bounding box grown by width / 2 on every side, or by the reach of
  // the stroke's miter tips when the current stroke has that width, so that
  // the box holds the whole stroke.
  Rect getStrokeBoundingBox(float width) const;
  // Adds this path's fill (when fillStyle is set) and stroke (when
  // strokeStyle is set: width from lineWidth, 1 when empty; butt caps) to
  // data, coloured from the style texts premultiplied by their alpha (a text
  // that is not a colour gives transparent black). Both go through the
  // general fill and the stroker, one coat each.
  void tessellateInto(TessellationData& data);

  bool isComplex() const { return complex; }

  // Whether the fill is one whole ellipse (or circle): the only contour with
  // segments is a single arc of a whole turn, perhaps closed by a line back
  // to its start that is shorter than a thousandth of a unit. Then centre
  // is its centre and axes its two half-axes (axes[0], axes[1]) and
  // (axes[2], axes[3]) in device space: the ellipse is centre + cos t x
  // the first + sin t x the second. A renderer may draw such a fill
  // exactly, from those, rather than from its flattened outline.
  bool getFilledEllipse(float centre[2], float axes[4]) const;

  // The general fill (the GLU tessellator) takes time that grows far faster
  // than the points where edges cross: a 200-point scribble takes longer
  // than a frame, while an outline of thousands of points that never
  // crosses itself takes a few milliseconds (bench/path, the
  // TessellateFill/Scribble and Wobbly cases). A fill of more points than
  // MAX_TESSELLATED_FILL_POINTS whose edges cross more than
  // MAX_TESSELLATED_FILL_CROSSINGS times is drawn another way.
  static constexpr size_t MAX_TESSELLATED_FILL_POINTS = 128;
  static constexpr size_t MAX_TESSELLATED_FILL_CROSSINGS = 32;
  // Beyond this many points the crossings are not counted (counting them
  // could itself take a frame) and the fill is drawn the other way.
  static constexpr size_t MAX_COUNTED_FILL_POINTS = 4096;
  // Whether the fill would go through the general fill beyond that budget:
  // a complex path, or quick-fillable contours that overlap, with more
  // points and crossings. The canvas then fills the polylines by their
  // winding numbers in the stencil buffer instead of asking for
  // getFillTessellation.
  bool fillExceedsTessellationBudget();
  // 0 before any rectangle or arc, else the orientation they share.
  int getPathOrientation() const { return orientation; }
  const std::vector<Contour*>& getContours() const { return contours; }

  // Style texts the script Shape binding gives the path (read only by
  // tessellateInto and the dumps).
  std::string fillStyle;
  std::string strokeStyle;
  std::string lineWidth;

  // Moves every contour by (-dx, -dy).
  void translate(float dx, float dy) override;
  void printPathBuilderScript() const override;
  void printCanvasScript() const override;
  void printCanvasScriptBlock() const override;

 private:
  void setDirty();
  void newContour();
  Contour* current() { return currentContour; }
  void mapPoint(float& x, float& y) const;
  // A full-turn arc of a simple path ends its contour and leaves the pen at
  // its end in a new one, stored but not started; a lineTo or arcTo there
  // starts the sub-path at the pen (a curve already starts from it).
  void startAtPenAfterFullTurn();
  // Marks the current contour as a closed sub-path.
  void markClosed();
  // Fills closedScratch: which polylines are closed sub-paths (closed
  // contours whose polyline returns to its start).
  const std::vector<bool>& closedPolylines();
  // Fills the simple path by the quick fills when they are exact; false,
  // with data left to be cleared, when the general fill must do it.
  bool fillQuick(TessellationData& data, const uint32_t* color);
  // True, with the stroke recoloured and marked unchanged, when the stroke
  // kept was built through the same linear map with the same width, cap, join
  // and miter limit and nothing changed since; otherwise empties (or makes)
  // strokeTessellation for a new stroke and returns false.
  bool reuseStroke(const float axes[4], int lineCap, int lineJoin, const uint32_t* color, float width,
                   float miterLimit);
  // The polylines a stroke of the half width (in the path's units) is built
  // from: getPolylines when no point inside a flattened curve turns by more
  // than PathSegment::strokeChordTurn allows for that width, else the
  // contours flattened again for the width into strokePolylines. Fills
  // keep the points of getPolylines.
  const Polylines& getStrokePolylines(float halfWidth);
  // How far the chords of the polylines may lie from the curves they
  // flatten, in the path's units: a stroke's shared corners inside curves
  // may stand as far beyond its round joins
  // (Tessellator::tessellateStroke's curveDeviation).
  float flatteningDeviation() const;
  // Records what the stroke just built was built with, for reuseStroke.
  void keepStrokeKey(const float axes[4], int lineCap, int lineJoin, float width, float miterLimit);

  std::vector<Contour*> contours;
  std::vector<SPContour> contourPool;
  size_t contourPoolUsed;
  Contour* currentContour;
  // By contour index: the contour was closed by closePath or is a rectangle.
  std::vector<bool> closedContours;
  SPTransformationMatrix matrix;
  SPTessellationData fillTessellation;
  SPTessellationData strokeTessellation;
  // The miter limit the stroke was built with, and how far it reaches from
  // the path's points (Tessellator::tessellateStroke).
  float strokeMiterLimit;
  float strokeReach;
  // The linear map the stroke was drawn through (the identity for a stroke
  // built in device space).
  float strokeAxes[4];
  SPPolylines polylines;
  std::vector<SPPolyline> polylinePool;
  bool complex;
  int orientation;
  bool fillDirty;
  bool strokeDirty;
  bool polylinesDirty;
  // The current contour was opened by a full-turn arc (see
  // startAtPenAfterFullTurn).
  bool penAfterFullTurn;
  float tolerance;
  float flatteningScale;
  // Reused from rebuild to rebuild.
  std::vector<bool> closedScratch;
  std::vector<const BoundingBox2D*> boxScratch;
  Polylines polylineScratch;
  // The polylines flattened for a wide stroke (getStrokePolylines), rebuilt
  // with every stroke that needs them.
  Polylines strokePolylines;
  std::vector<SPPolyline> strokePolylinePool;
  // The polylines taken back to user space for a transformed stroke.
  Polylines userPolylines;
  std::vector<SPPolyline> userPolylinePool;
};

}  // namespace path
}  // namespace tarvo
