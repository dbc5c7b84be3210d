#include "linux/util/LinuxFontManager.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <glib.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <tuple>

#include "linux/util/FontFamilyList.h"
#include "linux/util/GlyphCoverageCache.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"

namespace tarvo {
namespace util {

// One FreeType library for a manager and every face it opened; faces keep
// it alive through their CachedFont.
class LinuxFontManager::FreeTypeLibrary {
 public:
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      VREK_THROW(IllegalStateException, "FreeType could not be initialised.");
    }
  }
  ~FreeTypeLibrary() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

  FT_Library get() const { return library; }

 private:
  FT_Library library = nullptr;
};

namespace {

// The largest size FreeType keeps: pixel sizes are 16-bit there.
constexpr float MAX_FONT_SIZE = 65535.0f;

// A face as fontconfig lists it.
struct FaceInfo {
  std::string filePath;
  int index = 0;
  std::string postScriptName;
  std::string family;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  int width = FC_WIDTH_NORMAL;
};

// Registered families: lower-cased name to the registered file's face.
std::map<std::string, FaceInfo>& registeredFamilies() {
  static std::map<std::string, FaceInfo> families;
  return families;
}

// Registered files: absolute path to the file's face.
std::map<std::string, FaceInfo>& registeredFiles() {
  static std::map<std::string, FaceInfo> files;
  return files;
}

// Counts the registrations of families, so that a manager notices one made
// through another manager.
uint64_t& registrationGeneration() {
  static uint64_t generation = 0;
  return generation;
}

// fontconfig loads its configuration and font list on the first look-up,
// not when a manager is made, so that a program that never asks for a font
// does not pay for it.
void initFontconfig() {
  static const bool initialised = FcInit() == FcTrue;
  if (!initialised) VREK_LOG_ERROR("%s", "fontconfig could not be initialised; no font will be found.");
}

// Unicode lower case of UTF-8 text; text that is not valid UTF-8 is
// lower-cased byte by byte in ASCII.
std::string toLowerCase(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lower);
    g_free(lower);
    return result;
  }
  std::string result = text;
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string patternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return std::string();
  return reinterpret_cast<const char*>(value);
}

int patternInteger(FcPattern* pattern, const char* object, int fallback) {
  int value = 0;
  if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch) return fallback;
  return value;
}

FaceInfo faceInfoOf(FcPattern* pattern) {
  FaceInfo face;
  face.filePath = patternString(pattern, FC_FILE);
  face.index = patternInteger(pattern, FC_INDEX, 0);
  face.postScriptName = patternString(pattern, FC_POSTSCRIPT_NAME);
  face.family = patternString(pattern, FC_FAMILY);
  face.weight = patternInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  face.slant = patternInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  face.width = patternInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  return face;
}

// Every face of the family, closest first to the asked weight and slant
// at normal width; ties in file order, so the choice does not depend on
// the order of fontconfig's cache.
std::vector<FaceInfo> familyFaces(const std::string& family, bool bold, bool italic) {
  std::vector<FaceInfo> faces;
  if (family.empty()) return faces;
  initFontconfig();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY, FC_WEIGHT, FC_SLANT,
                                          FC_WIDTH, static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FaceInfo face = faceInfoOf(set->fonts[i]);
      if (!face.filePath.empty()) faces.push_back(face);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);

  const int wantedWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  const bool wantedSlanted = italic;
  auto rank = [&](const FaceInfo& face) {
    return std::make_tuple(std::abs(face.weight - wantedWeight), (face.slant != FC_SLANT_ROMAN) != wantedSlanted,
                           std::abs(face.width - FC_WIDTH_NORMAL), face.filePath, face.index);
  };
  std::sort(faces.begin(), faces.end(),
            [&](const FaceInfo& a, const FaceInfo& b) { return rank(a) < rank(b); });
  return faces;
}

// The faces that a request may take, in order: for a bold or italic
// request those whose PostScript name says "bold" exactly when bold is
// asked and "italic" or "oblique" exactly when italic is asked; for any
// other request all of them.
std::vector<FaceInfo> matchingFaces(const std::vector<FaceInfo>& faces, bool bold, bool italic) {
  if (!bold && !italic) return faces;
  std::vector<FaceInfo> matching;
  for (const FaceInfo& face : faces) {
    const std::string name = toLowerCase(face.postScriptName);
    const bool namedBold = name.find("bold") != std::string::npos;
    const bool namedItalic = name.find("italic") != std::string::npos || name.find("oblique") != std::string::npos;
    if (namedBold == bold && namedItalic == italic) matching.push_back(face);
  }
  return matching;
}

// fontconfig's own first choice for a generic sans-serif request.
bool anyFace(FaceInfo& chosen) {
  initFontconfig();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  if (match != nullptr) {
    chosen = faceInfoOf(match);
    found = !chosen.filePath.empty();
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

// The faces of a family that a request takes: those matchingFaces leaves,
// or when the family has no face of the asked style, all of its faces,
// closest first, so that the family still holds.
std::vector<FaceInfo> styledFaces(const std::vector<FaceInfo>& faces, bool bold, bool italic) {
  std::vector<FaceInfo> matching = matchingFaces(faces, bold, italic);
  return matching.empty() ? faces : matching;
}

// fontconfig's choice for a family name after its configured
// substitutions (a generic name becomes the family the system prefers for
// it); false when nothing matches. families holds each family name of the
// chosen font, as a font may have several.
bool substitutedFamilies(const std::string& name, std::vector<std::string>& families) {
  families.clear();
  initFontconfig();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match != nullptr) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
      if (value != nullptr) families.push_back(reinterpret_cast<const char*>(value));
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return !families.empty();
}

// The faces of a generic family: those of the family fontconfig
// substitutes for it.
std::vector<FaceInfo> genericFaces(const std::string& generic, bool bold, bool italic) {
  std::vector<std::string> families;
  if (!substitutedFamilies(generic, families)) return std::vector<FaceInfo>();
  return styledFaces(familyFaces(families.front(), bold, italic), bold, italic);
}

// The faces of a named family: the family the page registered under that
// name (any case) first, else the system's family of that name. fontconfig
// always answers some font, so a system family counts only when the font it
// matches carries the name itself; none when neither has it.
std::vector<FaceInfo> namedFaces(const std::string& name, bool bold, bool italic) {
  if (name.empty()) return std::vector<FaceInfo>();
  const std::string lowerName = toLowerCase(name);
  auto registered = registeredFamilies().find(lowerName);
  if (registered != registeredFamilies().end()) {
    if (!bold && !italic) return {registered->second};
    std::vector<FaceInfo> faces =
        matchingFaces(familyFaces(registered->second.family, bold, italic), bold, italic);
    // A family the page gave in one style keeps its face in every style.
    if (faces.empty()) faces.push_back(registered->second);
    return faces;
  }
  std::vector<std::string> families;
  if (!substitutedFamilies(name, families)) return std::vector<FaceInfo>();
  for (const std::string& family : families) {
    if (toLowerCase(family) == lowerName) return styledFaces(familyFaces(family, bold, italic), bold, italic);
  }
  return std::vector<FaceInfo>();
}

// The faces a font's family text takes: those of the first family of its
// list that resolves, else those of the default family.
std::vector<FaceInfo> resolveFaces(const std::string& familyText, bool bold, bool italic) {
  for (const FontFamilyName& family : FontFamilyList::parse(familyText)) {
    const std::vector<FaceInfo> faces =
        family.generic ? genericFaces(family.name, bold, italic) : namedFaces(family.name, bold, italic);
    if (!faces.empty()) return faces;
  }
  return styledFaces(familyFaces(LinuxFontManager::DEFAULT_FAMILY, bold, italic), bold, italic);
}

// The file name without its folder and its last extension.
std::string fileStem(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string::size_type dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The top of a glyph above the baseline at the face's size, in pixels; 0
// when the face has no glyph for the character.
float glyphTop(FT_Face face, FT_ULong character) {
  const FT_UInt index = FT_Get_Char_Index(face, character);
  if (index == 0) return 0;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) != 0) return 0;
  return static_cast<float>(face->glyph->metrics.horiBearingY / 64.0);
}

}  // namespace

// The faces that each family text and style resolved to, so that text drawn
// again and again asks fontconfig once. Bounded: a page can name any number
// of families.
class LinuxFontManager::FaceChoices {
 public:
  FaceChoices() : choices(FACE_CHOICE_CAPACITY) {}

  std::shared_ptr<const std::vector<FaceInfo>> facesOf(const std::string& familyText, bool bold, bool italic) {
    std::string key;
    key.reserve(familyText.size() + 2);
    key += bold ? 'b' : '-';
    key += italic ? 'i' : '-';
    key += familyText;
    std::shared_ptr<const std::vector<FaceInfo>> faces;
    if (choices.find(key, faces)) return faces;
    faces = std::make_shared<const std::vector<FaceInfo>>(resolveFaces(familyText, bold, italic));
    choices.add(key, faces);
    return faces;
  }

 private:
  CacheMap<std::string, std::shared_ptr<const std::vector<FaceInfo>>> choices;
};

LinuxFontManager::CachedFont::CachedFont(const std::shared_ptr<FreeTypeLibrary>& library, FT_FaceRec_* face,
                                         float size, const std::string& filePath,
                                         const std::string& postScriptName)
    : library(library),
      face(face),
      hbFont(nullptr),
      size(size),
      filePath(filePath),
      postScriptName(postScriptName),
      glyphCache(new GlyphCoverageCache()) {
  hbFont = hb_ft_font_create_referenced(face);
  // Unhinted advances, as the glyphs are drawn unhinted: widths then scale
  // with the size.
  hb_ft_font_set_load_flags(hbFont, FT_LOAD_NO_HINTING);

  TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (FT_IS_SCALABLE(face) && face->units_per_EM != 0) {
    const double scale = static_cast<double>(size) / face->units_per_EM;
    metrics.ascender = static_cast<float>(face->ascender * scale);
    metrics.descender = static_cast<float>(face->descender * scale);
    metrics.lineHeight = static_cast<float>(face->height * scale);
    if (os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0) {
      metrics.capHeight = static_cast<float>(os2->sCapHeight * scale);
    }
    if (os2 != nullptr && os2->version >= 2 && os2->sxHeight > 0) {
      metrics.xHeight = static_cast<float>(os2->sxHeight * scale);
    }
  } else {
    metrics.ascender = static_cast<float>(face->size->metrics.ascender / 64.0);
    metrics.descender = static_cast<float>(face->size->metrics.descender / 64.0);
    metrics.lineHeight = static_cast<float>(face->size->metrics.height / 64.0);
  }
  if (metrics.lineHeight <= 0) metrics.lineHeight = metrics.ascender - metrics.descender;
  if (metrics.capHeight == 0) metrics.capHeight = glyphTop(face, 'H');
  if (metrics.xHeight == 0) metrics.xHeight = glyphTop(face, 'x');
}

LinuxFontManager::CachedFont::~CachedFont() {
  hb_font_destroy(hbFont);
  FT_Done_Face(face);
}

int64_t LinuxFontManager::CachedFont::shape(const std::string& text, std::vector<ShapedGlyph>& glyphs) const {
  glyphs.clear();
  if (text.empty()) return 0;
  const int length = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(hbFont, buffer, nullptr, 0);
  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  glyphs.reserve(count);
  int64_t penX = 0;
  int64_t penY = 0;
  for (unsigned int i = 0; i < count; ++i) {
    glyphs.push_back(ShapedGlyph{infos[i].codepoint, penX + positions[i].x_offset, penY + positions[i].y_offset});
    penX += positions[i].x_advance;
    penY += positions[i].y_advance;
  }
  hb_buffer_destroy(buffer);
  return penX;
}

float LinuxFontManager::CachedFont::measureWidth(const std::string& text) const {
  std::vector<ShapedGlyph> glyphs;
  return static_cast<float>(shape(text, glyphs) / 64.0);
}

LinuxFontManager::LinuxFontManager()
    : library(std::make_shared<FreeTypeLibrary>()),
      fontCache(new CacheMap<std::string, SPCachedFont>(FONT_CACHE_CAPACITY)),
      faceChoices(new FaceChoices()),
      resolvedGeneration(registrationGeneration()) {}

LinuxFontManager::~LinuxFontManager() {}

bool LinuxFontManager::loadFont(io::FileSystem::StorageType storageType, const std::string& path,
                                const std::string& family) {
  fontCache.reset(new CacheMap<std::string, SPCachedFont>(FONT_CACHE_CAPACITY));
  faceChoices.reset(new FaceChoices());
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) {
    VREK_THROW(IllegalStateException, "There is no application file system to load the font from.");
  }
  std::string absolutePath;
  try {
    absolutePath = application->getFileSystem()->getAbsolutePath(storageType, path);
  } catch (const IllegalArgumentException& e) {
    VREK_LOG_ERROR("The font '%s' cannot be loaded: %s", path.c_str(), e.what());
    return false;
  }
  return registerFontFile(absolutePath, family);
}

bool LinuxFontManager::registerFontFile(const std::string& absolutePath, const std::string& family) {
  auto known = registeredFiles().find(absolutePath);
  if (known != registeredFiles().end()) {
    // A file registered before under one name (the page's fonts are
    // registered by file name) also answers to a family given later.
    if (!family.empty()) {
      registeredFamilies()[toLowerCase(family)] = known->second;
      ++registrationGeneration();
    }
    return true;
  }
  initFontconfig();
  int faceCount = 0;
  FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(absolutePath.c_str()), 0, nullptr, &faceCount);
  if (query == nullptr) {
    VREK_LOG_WARNING("The file '%s' is not a font.", absolutePath.c_str());
    return false;
  }
  FaceInfo face = faceInfoOf(query);
  FcPatternDestroy(query);
  face.filePath = absolutePath;
  face.index = 0;
  if (face.postScriptName.empty()) {
    VREK_LOG_WARNING("The font '%s' has no PostScript name.", absolutePath.c_str());
    return false;
  }

  const std::string name = family.empty() ? fileStem(absolutePath) : family;
  registeredFamilies()[toLowerCase(name)] = face;
  ++registrationGeneration();
  if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(absolutePath.c_str())) != FcTrue) {
    VREK_LOG_WARNING("fontconfig did not add the font '%s'; it is found only as '%s'.", absolutePath.c_str(),
                     name.c_str());
  }
  registeredFiles()[absolutePath] = face;
  return true;
}

LinuxFontManager::SPCachedFont LinuxFontManager::resolveFont(const SPFont& font) {
  if (!font) return SPCachedFont();
  const float size = font->getSize();
  if (!(std::isfinite(size) && size > 0 && size <= MAX_FONT_SIZE)) return SPCachedFont();

  if (resolvedGeneration != registrationGeneration()) {
    // Another manager registered a family since: what was resolved may
    // now resolve otherwise.
    fontCache.reset(new CacheMap<std::string, SPCachedFont>(FONT_CACHE_CAPACITY));
    faceChoices.reset(new FaceChoices());
    resolvedGeneration = registrationGeneration();
  }
  const std::string key = font->getCacheKey();
  SPCachedFont cached;
  if (fontCache->find(key, cached)) return cached;

  // A face that FreeType cannot open (a file removed since fontconfig
  // listed it, a bitmap font without this size) gives way to the next one.
  auto openFirst = [&](const std::vector<FaceInfo>& faces) {
    for (const FaceInfo& face : faces) {
      cached = openFont(face.filePath, face.index, face.postScriptName, size);
      if (cached) return true;
    }
    return false;
  };
  const bool opened = openFirst(*faceChoices->facesOf(font->getFamily(), font->isBold(), font->isItalic()));
  FaceInfo any;
  if (!opened && anyFace(any)) openFirst({any});
  if (!cached) {
    VREK_LOG_ERROR("No font can be opened for '%s'.", key.c_str());
    return cached;
  }
  fontCache->add(key, cached);
  return cached;
}

LinuxFontManager::SPCachedFont LinuxFontManager::openFont(const std::string& filePath, int faceIndex,
                                                          const std::string& postScriptName, float size) {
  FT_Face face = nullptr;
  if (FT_New_Face(library->get(), filePath.c_str(), faceIndex, &face) != 0) {
    VREK_LOG_WARNING("FreeType cannot open the font '%s'.", filePath.c_str());
    return SPCachedFont();
  }
  const FT_F26Dot6 charSize = std::max<FT_F26Dot6>(1, std::lround(size * 64.0));
  if (FT_Set_Char_Size(face, 0, charSize, 72, 72) != 0) {
    VREK_LOG_WARNING("The font '%s' has no size %f.", filePath.c_str(), static_cast<double>(size));
    FT_Done_Face(face);
    return SPCachedFont();
  }
  return std::make_shared<CachedFont>(library, face, size, filePath, postScriptName);
}

FontMetrics LinuxFontManager::getFontMetrics(const SPFont& font) {
  const SPCachedFont cached = resolveFont(font);
  if (!cached) return FontMetrics();
  return cached->getMetrics();
}

Dimension2D LinuxFontManager::measureText(const SPFont& font, const std::string& text) {
  const float size = font ? font->getSize() : 0;
  const SPCachedFont cached = resolveFont(font);
  if (!cached) return Dimension2D(0, size);
  const float height = cached->getMetrics().lineHeight;
  return Dimension2D(cached->measureWidth(text), height < size ? size : height);
}

}  // namespace util
}  // namespace tarvo
