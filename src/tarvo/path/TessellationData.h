// Indexed triangles of filled and stroked paths, as paths and shapes cache
// them and the batch renderer draws them.
//
// Producers (the quick fills, the general fill and the stroker of Tessellator)
// append vertices and 16-bit indices that describe GL_TRIANGLES. Vertices are
// plain positions when the producer is given no colour, and coloured
// vertices (position and the given 32-bit colour, premultiplied, bytes
// R, G, B, A) when it is given one; every producer appending to one container
// between two clears must agree on colour or none. setColor converts a
// finished result between the two forms, after which both vectors describe
// the same triangles.
//
// Contract with the renderer:
// - Batches. 16-bit indices address at most 65,536 vertices, so the vertices
//   are split into batches of at most MAX_BATCH_VERTICES each; the indices of
//   a batch count from the batch's first vertex. A renderer draws batch b
//   from vertex firstVertex (or adds firstVertex, or its own base, to each of
//   the batch's indices) and never reads an index outside its batch. Most
//   results are a single batch that starts at vertex 0.
// - Coats. Each fill and each stroke added to the container is one coat;
//   its batches carry the same coat number, and coats are drawn in order,
//   later ones blending over earlier ones. Within a coat that is not
//   `overlapping` no two triangles cover the same point (shared edges aside),
//   so it can be drawn as it is. The triangles of an `overlapping` coat may
//   cover a point several times (a stroke's joint triangles lie over its
//   quads on the inner side of a turn; crossing lines cover each other); the
//   renderer must blend each pixel that such a coat covers exactly once, for
//   instance by marking all of the coat's batches in the stencil buffer and
//   then drawing its colour where the stencil is set, clearing it as it
//   goes. Otherwise a translucent stroke darkens where it overlaps itself.
//
// The GL buffer fields belong to the batch renderer, which keeps retained
// geometry in GL buffers; `changed` tells it that the vertices or indices
// differ from what it last uploaded. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tarvo/Geometry.h"

namespace tarvo {
namespace path {

class TessellationData;
typedef std::shared_ptr<TessellationData> SPTessellationData;

class TessellationData {
 public:
  // 16 bytes as uploaded (stride 16): position, the colour word copied
  // from the caller's 32-bit colour, and the point in a disc's own unit
  // square, as shorts that stand for -1 to 1 (the renderer's discs: a
  // fragment further than 1 from the disc's centre is not drawn). Every
  // other shape leaves it at the centre, which that test always passes.
  struct ColoredTriangleVertex {
    float x;
    float y;
    uint32_t color;
    int16_t u;
    int16_t v;

    ColoredTriangleVertex() : x(0), y(0), color(0), u(0), v(0) {}
    ColoredTriangleVertex(const Point2D& position, uint32_t color)
        : x(position.x), y(position.y), color(color), u(0), v(0) {}
  };

  // A run of triangles whose indices count from firstVertex. firstVertex
  // indexes the vertex vector that is drawn (plain or coloured); firstIndex
  // indexes the index vector.
  struct Batch {
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstIndex;
    uint32_t indexCount;
    // The coat the batch belongs to; consecutive batches of one coat share
    // it.
    uint32_t coat;
    // Whether the coat's triangles may cover a point more than once.
    bool overlapping;
  };

  // The most vertices one batch holds: its indices run from 0 to 65,534.
  static constexpr uint32_t MAX_BATCH_VERTICES = 65535;

  // Empty, with room for 200 vertices and 200 indices; changed; stroke key
  // width 1, cap and join 0.
  TessellationData();
  // A copy of the geometry and the stroke key. The copy owns no GL buffers
  // (names and sizes 0) and is marked changed, so the renderer uploads it.
  TessellationData(const TessellationData& other);
  TessellationData& operator=(const TessellationData&) = delete;
  // Hands GL buffers it still holds to the buffer releaser.
  ~TessellationData();

  // Takes the GL buffers of a container that dies holding some. Each batch
  // renderer (one per GL context) registers itself while it exists; a dying
  // container offers its names to every one, and only the renderer that
  // made them for it takes them. With none taking them the names are
  // forgotten (their GL context is gone).
  class BufferReleaser {
   public:
    virtual ~BufferReleaser() {}
    virtual void releaseBuffers(const TessellationData* owner, uint32_t vertexBuffer, uint32_t indexBuffer) = 0;
  };
  static void addBufferReleaser(BufferReleaser* releaser);
  static void removeBufferReleaser(BufferReleaser* releaser);

  // Empties vertices, indices and batches, keeping their capacity, and sets
  // changed. The GL buffer fields and the stroke key stay.
  void clear();

  // Makes the result fit the colour a cache hands it out with:
  // - a colour: coloured vertices are made from the plain ones when there
  //   are none yet; existing coloured vertices all take the colour when the
  //   first one differs from it;
  // - null: plain vertices are made from the coloured ones when there are
  //   none yet.
  // Indices and batches do not change. Sets changed when a vertex changed.
  void setColor(const uint32_t* color);

  // Producers.
  // Starts a coat, and with it a new batch.
  void beginCoat();
  // Marks every batch of the current coat as overlapping.
  void markCoatOverlapping();
  // Makes sure the current batch has room for count more vertices, starting
  // a new batch of the same coat when it has not (a coat is begun when there
  // is none). True when a new batch was started: indices of vertices added
  // before do not reach into it.
  // Inline: producers call these for every vertex and index.
  bool reserveBatchVertices(uint32_t count) {
    if (!batches.empty() && batches.back().vertexCount + count <= MAX_BATCH_VERTICES) return false;
    return startReservedBatch();
  }
  // Appends a vertex to the current batch, coloured when color is not null,
  // and answers its index in the batch. The caller has reserved room.
  uint16_t addVertex(float x, float y, const uint32_t* color) {
    if (batches.empty()) beginCoat();
    if (color != nullptr) {
      coloredVertices.emplace_back(Point2D(x, y), *color);
    } else {
      vertices.emplace_back(x, y);
    }
    return static_cast<uint16_t>(batches.back().vertexCount++);
  }
  // Appends count vertices to the current batch at once, as addVertex
  // would one by one, and answers the index of the first. The caller has
  // reserved room.
  uint16_t addVertices(const Point2D* points, size_t count, const uint32_t* color);
  // Appends count indices (whole triangles), each first + triangles[i], to
  // the current batch.
  void addTriangles(uint16_t first, const uint16_t* triangles, size_t count);
  void addIndex(uint16_t index) {
    indices.push_back(index);
    ++batches.back().indexCount;
  }
  void addTriangle(uint16_t a, uint16_t b, uint16_t c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
    batches.back().indexCount += 3;
  }
  // Drops the last count indices of the current batch (an unfinished
  // primitive).
  void removeLastIndices(uint32_t count);
  // Removes the batches from batchIndex on, with their vertices and indices
  // (a coat that failed).
  void removeBatchesFrom(size_t batchIndex);

  const std::vector<Point2D>& getVertices() const { return vertices; }
  const std::vector<ColoredTriangleVertex>& getColoredVertices() const { return coloredVertices; }
  const std::vector<uint16_t>& getIndices() const { return indices; }
  const std::vector<Batch>& getBatches() const { return batches; }
  // Vertices in all batches.
  uint32_t getVertexCount() const;
  uint32_t getIndexCount() const { return static_cast<uint32_t>(indices.size()); }
  bool isEmpty() const { return indices.empty(); }

  bool isChanged() const { return changed; }
  void setChanged(bool value) { changed = value; }

  // The width, cap and join the path last stroked into this container with.
  float getStrokeWidth() const { return strokeWidth; }
  int getLineCap() const { return lineCap; }
  int getLineJoin() const { return lineJoin; }
  void setStrokeKey(float width, int cap, int join);

  // Maps every vertex (x, y) to (a x + c y, b x + d y), for results built in
  // another space than the one they are drawn in.
  void mapVertices(float a, float b, float c, float d);

  // GL buffers of the batch renderer's retained drawing: names and sizes in
  // bytes, 0 until it makes them.
  uint32_t vertexBuffer;
  uint32_t vertexBufferSize;
  uint32_t indexBuffer;
  uint32_t indexBufferSize;

 private:
  void startBatch(uint32_t coat, bool overlapping);
  // reserveBatchVertices when the current batch has no room or there is
  // none.
  bool startReservedBatch();

  std::vector<Point2D> vertices;
  std::vector<ColoredTriangleVertex> coloredVertices;
  std::vector<uint16_t> indices;
  std::vector<Batch> batches;
  bool changed;
  float strokeWidth;
  int lineCap;
  int lineJoin;
};

}  // namespace path
}  // namespace tarvo
