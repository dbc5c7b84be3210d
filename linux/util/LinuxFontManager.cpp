#include "linux/util/LinuxFontManager.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <glib.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <system_error>
#include <tuple>

#include "linux/util/FontFamilyList.h"
#include "linux/util/GlyphCoverageCache.h"
#include "linux/util/SignalFreeThread.h"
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

// The serial of a new CachedFont, from 1 up: 0 names no face.
uint64_t nextFontSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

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
  // Of a registered file: every family name the file gives itself,
  // lower-cased (a font may name its family in several languages).
  std::vector<std::string> familyNames;
  // Among faces of the same style, which comes first: the page's own file
  // (0), then a file the application registered (1), then the system's (2),
  // so that a registered copy of a system font wins over the system's
  // wherever the files are stored.
  int precedence = 2;
};

// The fonts registered in one scope: the application's, or one page's.
struct Registrations {
  // Lower-cased family name to the face of the file registered under it.
  std::map<std::string, FaceInfo> families;
  // Absolute path to the file's face.
  std::map<std::string, FaceInfo> files;
};

// Process-wide registry: the application's own fonts, those registered
// while no page is current. Their files are added to fontconfig's
// application fonts, which are the process's, so the names they are
// registered under are the process's too: every page and every manager
// sees them. revision counts the registrations, so that a cache filled
// before one (a manager's or a page's) resolves again.
struct ApplicationFonts {
  Registrations registrations;
  uint64_t revision = 0;
};

ApplicationFonts& applicationFonts() {
  static ApplicationFonts fonts;
  return fonts;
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

// The faces of the family that fontconfig lists, in its order.
std::vector<FaceInfo> listedFaces(const std::string& family) {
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
  return faces;
}

// Sorts faces closest first to the asked weight and slant at normal width;
// ties by precedence, then in file order, so the choice does not depend on
// the order of fontconfig's cache.
void sortFaces(std::vector<FaceInfo>& faces, bool bold, bool italic) {
  const int wantedWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  const bool wantedSlanted = italic;
  auto rank = [&](const FaceInfo& face) {
    return std::make_tuple(std::abs(face.weight - wantedWeight), (face.slant != FC_SLANT_ROMAN) != wantedSlanted,
                           std::abs(face.width - FC_WIDTH_NORMAL), face.precedence, face.filePath, face.index);
  };
  std::sort(faces.begin(), faces.end(),
            [&](const FaceInfo& a, const FaceInfo& b) { return rank(a) < rank(b); });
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

// The faces of a family among fontconfig's (the system's and the
// application's) and, with page, the page's files that name themselves so;
// closest first.
std::vector<FaceInfo> familyFaces(const std::string& family, bool bold, bool italic, const Registrations* page) {
  std::vector<FaceInfo> faces = listedFaces(family);
  const std::map<std::string, FaceInfo>& applicationFiles = applicationFonts().registrations.files;
  for (FaceInfo& face : faces) {
    if (applicationFiles.count(face.filePath) != 0) face.precedence = 1;
  }
  if (page != nullptr && !family.empty()) {
    const std::string lowerFamily = toLowerCase(family);
    for (const auto& file : page->files) {
      const std::vector<std::string>& names = file.second.familyNames;
      if (std::find(names.begin(), names.end(), lowerFamily) != names.end()) {
        faces.push_back(file.second);
        faces.back().precedence = 0;
      }
    }
  }
  sortFaces(faces, bold, italic);
  return faces;
}

// The faces of a generic family: those of the family fontconfig
// substitutes for it, from the system's fonts and the application's.
std::vector<FaceInfo> genericFaces(const std::string& generic, bool bold, bool italic) {
  std::vector<std::string> families;
  if (!substitutedFamilies(generic, families)) return std::vector<FaceInfo>();
  return styledFaces(familyFaces(families.front(), bold, italic, nullptr), bold, italic);
}

// The faces of a family registered as the face registered: that face for a
// request neither bold nor italic; else the faces of its file's family that
// say the asked style, or when there are none that face still (a family the
// page gave in one style keeps its face in every style).
std::vector<FaceInfo> registeredFaces(const FaceInfo& registered, bool bold, bool italic, const Registrations* page) {
  if (!bold && !italic) return {registered};
  std::vector<FaceInfo> faces = matchingFaces(familyFaces(registered.family, bold, italic, page), bold, italic);
  if (faces.empty()) faces.push_back(registered);
  return faces;
}

// The faces of a named family: the family the page (when given) registered
// under that name (any case), else the family of that name among the page's
// files, else the one the application registered under that name, else the
// system's family of that name. fontconfig always answers some font, so a system
// family counts only when the font it matches carries the name itself;
// none when nothing has it.
std::vector<FaceInfo> namedFaces(const std::string& name, bool bold, bool italic, const Registrations* page) {
  if (name.empty()) return std::vector<FaceInfo>();
  const std::string lowerName = toLowerCase(name);
  if (page != nullptr) {
    auto registered = page->families.find(lowerName);
    if (registered != page->families.end()) return registeredFaces(registered->second, bold, italic, page);
  }
  if (page != nullptr) {
    for (const auto& file : page->files) {
      const std::vector<std::string>& names = file.second.familyNames;
      if (std::find(names.begin(), names.end(), lowerName) != names.end()) {
        return styledFaces(familyFaces(name, bold, italic, page), bold, italic);
      }
    }
  }
  const Registrations& application = applicationFonts().registrations;
  auto registered = application.families.find(lowerName);
  if (registered != application.families.end()) return registeredFaces(registered->second, bold, italic, page);
  std::vector<std::string> families;
  if (!substitutedFamilies(name, families)) return std::vector<FaceInfo>();
  for (const std::string& family : families) {
    if (toLowerCase(family) == lowerName) {
      return styledFaces(familyFaces(family, bold, italic, nullptr), bold, italic);
    }
  }
  return std::vector<FaceInfo>();
}

// The faces a font's family text takes: those of the first family of its
// list that resolves, else those of the default family.
std::vector<FaceInfo> resolveFaces(const std::string& familyText, bool bold, bool italic, const Registrations* page) {
  for (const FontFamilyName& family : FontFamilyList::parse(familyText)) {
    const std::vector<FaceInfo> faces =
        family.generic ? genericFaces(family.name, bold, italic) : namedFaces(family.name, bold, italic, page);
    if (!faces.empty()) return faces;
  }
  return styledFaces(familyFaces(LinuxFontManager::DEFAULT_FAMILY, bold, italic, nullptr), bold, italic);
}

// The face of the font file at an absolute path, as fontconfig reads it,
// with every family name it gives; false, with a warning, when the file is
// no font or its face has no PostScript name.
bool readFace(const std::string& absolutePath, FaceInfo& face) {
  initFontconfig();
  int faceCount = 0;
  FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(absolutePath.c_str()), 0, nullptr, &faceCount);
  if (query == nullptr) {
    VREK_LOG_WARNING("The file '%s' is not a font.", absolutePath.c_str());
    return false;
  }
  face = faceInfoOf(query);
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(query, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (value != nullptr) face.familyNames.push_back(toLowerCase(reinterpret_cast<const char*>(value)));
  }
  FcPatternDestroy(query);
  face.filePath = absolutePath;
  face.index = 0;
  if (face.postScriptName.empty()) {
    VREK_LOG_WARNING("The font '%s' has no PostScript name.", absolutePath.c_str());
    return false;
  }
  return true;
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

// The faces that each family text and style resolved to in one scope, so
// that text drawn again and again asks fontconfig once. Bounded: a page can
// name any number of families.
class LinuxFontManager::FaceChoices {
 public:
  FaceChoices() : choices(FACE_CHOICE_CAPACITY) {}

  // page: the scope's page fonts, null for a scope without.
  std::shared_ptr<const std::vector<FaceInfo>> facesOf(const std::string& familyText, bool bold, bool italic,
                                                       const Registrations* page) {
    std::string key;
    key.reserve(familyText.size() + 2);
    key += bold ? 'b' : '-';
    key += italic ? 'i' : '-';
    key += familyText;
    std::shared_ptr<const std::vector<FaceInfo>> faces;
    if (choices.find(key, faces)) return faces;
    faces = std::make_shared<const std::vector<FaceInfo>>(resolveFaces(familyText, bold, italic, page));
    choices.add(key, faces);
    return faces;
  }

 private:
  CacheMap<std::string, std::shared_ptr<const std::vector<FaceInfo>>> choices;
};

// What one scope's fonts resolved to: the opened fonts by cache key and the
// faces of each family text, both as of one revision of the application's
// fonts.
class LinuxFontManager::Resolved {
 public:
  Resolved() : fonts(FONT_CACHE_CAPACITY), applicationRevision(applicationFonts().revision) {}

  // Whether the application registered a font since this was made.
  bool isStale() const { return applicationRevision != applicationFonts().revision; }

  CacheMap<std::string, SPCachedFont> fonts;
  FaceChoices faces;

 private:
  uint64_t applicationRevision;
};

// A page's fonts as Linux font managers keep them: its registrations and
// what its font texts resolved to. The faces opened for it keep their
// FreeType library alive, so a page may outlive the manager that opened
// them.
class LinuxFontManager::PageState : public PageFonts {
 public:
  PageState() : resolved(new Resolved()) {}

  Registrations registrations;
  std::unique_ptr<Resolved> resolved;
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
      glyphCache(new GlyphCoverageCache()),
      serial(nextFontSerial()) {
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

LinuxFontManager::LinuxFontManager() : library(std::make_shared<FreeTypeLibrary>()), resolved(new Resolved()) {}

LinuxFontManager::~LinuxFontManager() {
  if (configurationLoader.joinable()) configurationLoader.join();
}

void LinuxFontManager::loadConfigurationInBackground() {
  if (configurationLoader.joinable()) return;
  // The loading is initFontconfig's, whose one-time initialisation makes a
  // look-up on another thread wait for it.
  try {
    configurationLoader = startSignalFreeThread([] { initFontconfig(); });
  } catch (const std::system_error& e) {
    VREK_LOG_WARNING("fontconfig loads at the first look-up: %s", e.what());
  }
}

LinuxFontManager::PageState* LinuxFontManager::currentPageState() {
  PageFonts::Slot* slot = PageFonts::current();
  return slot != nullptr ? dynamic_cast<PageState*>(slot->get()) : nullptr;
}

bool LinuxFontManager::loadFont(io::FileSystem::StorageType storageType, const std::string& path,
                                const std::string& family) {
  // What the caller's scope resolved may resolve otherwise now.
  if (PageState* page = currentPageState()) {
    page->resolved.reset(new Resolved());
  } else if (PageFonts::current() == nullptr) {
    resolved.reset(new Resolved());
  }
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
  PageFonts::Slot* slot = PageFonts::current();
  PageState* page = currentPageState();
  Registrations* registrations = slot == nullptr ? &applicationFonts().registrations
                                                 : page != nullptr ? &page->registrations : nullptr;
  if (registrations != nullptr) {
    auto known = registrations->files.find(absolutePath);
    if (known != registrations->files.end()) {
      // A file registered before under one name (the page's folder fonts go
      // by file name) also answers to a family given later, as a style
      // sheet's font face gives one.
      if (!family.empty()) {
        registrations->families[toLowerCase(family)] = known->second;
        if (slot == nullptr) ++applicationFonts().revision;
      }
      return true;
    }
  }
  FaceInfo face;
  if (!readFace(absolutePath, face)) return false;
  const std::string name = family.empty() ? fileStem(absolutePath) : family;
  if (slot == nullptr) {
    // The application's font: fontconfig finds it too, by the family the
    // file gives itself and for its family's other styles.
    registrations->families[toLowerCase(name)] = face;
    registrations->files[absolutePath] = face;
    ++applicationFonts().revision;
    if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(absolutePath.c_str())) != FcTrue) {
      VREK_LOG_WARNING("fontconfig did not add the font '%s'; it is found only as '%s'.", absolutePath.c_str(),
                       name.c_str());
    }
    return true;
  }
  if (page == nullptr) {
    // The page's first font (through this kind of manager): its fonts and
    // caches start here.
    slot->reset(new PageState());
    page = static_cast<PageState*>(slot->get());
  }
  page->registrations.families[toLowerCase(name)] = face;
  page->registrations.files[absolutePath] = face;
  return true;
}

LinuxFontManager::SPCachedFont LinuxFontManager::resolveFont(const SPFont& font) {
  if (!font) return SPCachedFont();
  const float size = font->getSize();
  if (!(std::isfinite(size) && size > 0 && size <= MAX_FONT_SIZE)) return SPCachedFont();

  // The current page's caches when it has fonts of its own, else the
  // manager's; made again when the application registered a font since.
  PageState* page = currentPageState();
  std::unique_ptr<Resolved>& scope = page != nullptr ? page->resolved : resolved;
  if (scope->isStale()) scope.reset(new Resolved());
  CacheMap<std::string, SPCachedFont>& fontCache = scope->fonts;
  const std::string key = font->getCacheKey();
  SPCachedFont cached;
  if (fontCache.find(key, cached)) return cached;

  // A face that FreeType cannot open (a file removed since fontconfig
  // listed it, a bitmap font without this size) gives way to the next one.
  auto openFirst = [&](const std::vector<FaceInfo>& faces) {
    for (const FaceInfo& face : faces) {
      cached = openFont(face.filePath, face.index, face.postScriptName, size);
      if (cached) return true;
    }
    return false;
  };
  const bool opened = openFirst(*scope->faces.facesOf(font->getFamily(), font->isBold(), font->isItalic(),
                                                       page != nullptr ? &page->registrations : nullptr));
  FaceInfo any;
  if (!opened && anyFace(any)) openFirst({any});
  if (!cached) {
    VREK_LOG_ERROR("No font can be opened for '%s'.", key.c_str());
    return cached;
  }
  fontCache.add(key, cached);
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
