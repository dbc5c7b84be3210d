/*
 * Stores triangles as vertices, 16-bit indices and batches, together with the names of the GL
 * buffers made for them. A batch is a run of vertices and indices, and its indices count from its
 * own first vertex; consecutive batches with the same coat number form one coat. Vertices go to
 * the plain or the coloured list depending on whether a colour is given, and setColor can later
 * derive one list from the other. Vertices are added first, and the position returned is then
 * passed on with their triangles. Edits to existing content raise the changed flag.
 */
#include "tarvo/path/TessellationData.h"

#include <algorithm>
#include <vector>

namespace tarvo {
namespace path {

TessellationData::TessellationData()
    : vertexBuffer(0),
      vertexBufferSize(0),
      indexBuffer(0),
      indexBufferSize(0),
      changed(true),
      strokeWidth(1.0f),
      lineCap(0),
      lineJoin(0) {
  vertices.reserve(200);
  indices.reserve(200);
}

// The copy takes the geometry and the stroke key but no buffer names, since those belong to the
// source and would otherwise be released twice. It starts as changed because nothing has been
// uploaded for it.
TessellationData::TessellationData(const TessellationData& other)
    : vertexBuffer(0),
      vertexBufferSize(0),
      indexBuffer(0),
      indexBufferSize(0),
      vertices(other.vertices),
      coloredVertices(other.coloredVertices),
      indices(other.indices),
      batches(other.batches),
      changed(true),
      strokeWidth(other.strokeWidth),
      lineCap(other.lineCap),
      lineJoin(other.lineJoin) {}

namespace {

// Process-wide registry of the live buffer releasers (one batch renderer
// per GL context). Made on first use and never destroyed: containers held
// by statics may die during static destruction.
std::vector<TessellationData::BufferReleaser*>& bufferReleasers() {
  static std::vector<TessellationData::BufferReleaser*>* releasers =
      new std::vector<TessellationData::BufferReleaser*>();
  return *releasers;
}

}  // namespace

TessellationData::~TessellationData() {
  if (vertexBuffer == 0 && indexBuffer == 0) return;
  // Only the releaser that made the names for this container takes them.
  for (BufferReleaser* releaser : bufferReleasers()) releaser->releaseBuffers(this, vertexBuffer, indexBuffer);
}

void TessellationData::addBufferReleaser(BufferReleaser* releaser) {
  std::vector<BufferReleaser*>& releasers = bufferReleasers();
  // Registering the same releaser twice has no effect, so one removal is enough and a destructor
  // calls it once.
  if (std::find(releasers.begin(), releasers.end(), releaser) == releasers.end()) releasers.push_back(releaser);
}

void TessellationData::removeBufferReleaser(BufferReleaser* releaser) {
  std::vector<BufferReleaser*>& releasers = bufferReleasers();
  releasers.erase(std::remove(releasers.begin(), releasers.end(), releaser), releasers.end());
}

// Buffer names and the stroke key survive, so a refilled container can go on using its buffers.
void TessellationData::clear() {
  vertices.clear();
  coloredVertices.clear();
  indices.clear();
  batches.clear();
  changed = true;
}

void TessellationData::setColor(const uint32_t* color) {
  if (color != nullptr) {
    if (coloredVertices.empty()) {
      if (vertices.empty()) return;
      coloredVertices.reserve(vertices.size());
      for (const Point2D& vertex : vertices) coloredVertices.emplace_back(vertex, *color);
      changed = true;
    } else if (coloredVertices.front().color != *color) {
      // Only the first vertex's colour was compared, which relies on the whole list having one
      // colour; the same colour again leaves the changed flag as it was.
      for (ColoredTriangleVertex& vertex : coloredVertices) vertex.color = *color;
      changed = true;
    }
  } else if (vertices.empty() && !coloredVertices.empty()) {
    vertices.reserve(coloredVertices.size());
    for (const ColoredTriangleVertex& vertex : coloredVertices) vertices.emplace_back(vertex.x, vertex.y);
    changed = true;
  }
}

void TessellationData::startBatch(uint32_t coat, bool overlapping) {
  batches.push_back(Batch{getVertexCount(), 0, static_cast<uint32_t>(indices.size()), 0, coat, overlapping});
}

void TessellationData::beginCoat() { startBatch(batches.empty() ? 0 : batches.back().coat + 1, false); }

void TessellationData::markCoatOverlapping() {
  if (batches.empty()) return;
  uint32_t coat = batches.back().coat;
  // Batches of one coat are adjacent at the end, so the backward walk stops at the first other
  // coat. With coats 0, 1, 1 the last two are marked.
  for (auto batch = batches.rbegin(); batch != batches.rend() && batch->coat == coat; ++batch) {
    batch->overlapping = true;
  }
}

uint16_t TessellationData::addVertices(const Point2D* points, size_t count, const uint32_t* color) {
  if (batches.empty()) beginCoat();
  if (color != nullptr) {
    const size_t at = coloredVertices.size();
    coloredVertices.resize(at + count, ColoredTriangleVertex(Point2D(), *color));
    ColoredTriangleVertex* out = coloredVertices.data() + at;
    for (size_t i = 0; i < count; ++i) {
      out[i].x = points[i].x;
      out[i].y = points[i].y;
    }
  } else {
    vertices.insert(vertices.end(), points, points + count);
  }
  Batch& batch = batches.back();
  // The count before adding is where the new points begin within the batch: after 4 vertices this
  // returns 4, and addTriangles turns 0, 1, 2 into 4, 5, 6. The batch must stay small enough for
  // 16-bit indices.
  const uint16_t first = static_cast<uint16_t>(batch.vertexCount);
  batch.vertexCount += static_cast<uint32_t>(count);
  return first;
}

// Needs an open batch, normally the one addVertices has just used, because first is relative to
// it.
void TessellationData::addTriangles(uint16_t first, const uint16_t* triangles, size_t count) {
  const size_t at = indices.size();
  indices.resize(at + count);
  uint16_t* out = indices.data() + at;
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(first + triangles[i]);
  batches.back().indexCount += static_cast<uint32_t>(count);
}

bool TessellationData::startReservedBatch() {
  if (batches.empty()) {
    beginCoat();
    return true;
  }
  const Batch& current = batches.back();
  // The new batch keeps the coat number and overlap mark, so a coat split over several batches
  // still counts as one.
  startBatch(current.coat, current.overlapping);
  return true;
}

void TessellationData::removeLastIndices(uint32_t count) {
  if (batches.empty()) return;
  Batch& current = batches.back();
  // Clamping keeps the removal inside the last batch; its vertices stay even when no index uses
  // them.
  if (count > current.indexCount) count = current.indexCount;
  indices.resize(indices.size() - count);
  current.indexCount -= count;
}

void TessellationData::removeBatchesFrom(size_t batchIndex) {
  if (batchIndex >= batches.size()) return;
  const Batch& first = batches[batchIndex];
  // Either list may be shorter or empty, so each is cut only when it reaches past the batch's
  // start. The batches are cut last because first refers to an element among them.
  if (vertices.size() > first.firstVertex) vertices.resize(first.firstVertex);
  if (coloredVertices.size() > first.firstVertex) {
    coloredVertices.erase(coloredVertices.begin() + first.firstVertex, coloredVertices.end());
  }
  indices.resize(first.firstIndex);
  batches.resize(batchIndex);
}

uint32_t TessellationData::getVertexCount() const {
  // Taken from the last batch rather than a list's size, so it holds whichever list is filled: a
  // batch starting at 100 with 20 vertices gives 120.
  return batches.empty() ? 0 : batches.back().firstVertex + batches.back().vertexCount;
}

void TessellationData::setStrokeKey(float width, int cap, int join) {
  strokeWidth = width;
  lineCap = cap;
  lineJoin = join;
}

void TessellationData::mapVertices(float a, float b, float c, float d) {
  for (Point2D& vertex : vertices) {
    // The old x is saved because the new y needs it too. With a = 2, b = 1, c = 0, d = 1, the
    // point (3, 4) becomes (6, 7).
    const float x = vertex.x;
    vertex.x = a * x + c * vertex.y;
    vertex.y = b * x + d * vertex.y;
  }
  for (ColoredTriangleVertex& vertex : coloredVertices) {
    const float x = vertex.x;
    vertex.x = a * x + c * vertex.y;
    vertex.y = b * x + d * vertex.y;
  }
  changed = true;
}

}  // namespace path
}  // namespace tarvo
