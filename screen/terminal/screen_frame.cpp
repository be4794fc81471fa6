#include "screen/terminal/screen_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "screen/code_page_437.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

constexpr char32_t kUpperHalfBlock = U'\u2580';
constexpr char32_t kFullBlock = U'\u2588';
// The thin frame of a strip: one eighth of a cell on each side.
constexpr char32_t kFrameTop = U'\u2594', kFrameBottom = U'\u2581', kFrameLeft = U'\u258F', kFrameRight = U'\u2595';
constexpr std::uint8_t kCodePageFullBlock = 219;
// Shades by brightness, for a terminal without colours.
constexpr std::array<char32_t, 5> kShades{U' ', U'\u2591', U'\u2592', U'\u2593', U'\u2588'};

std::uint32_t rgbOf(std::int32_t paletteValue) {
  const Rgb666 colour = Rgb666::fromValue(paletteValue);
  return packRgb(colour.red8(), colour.green8(), colour.blue8());
}

bool isBlank(std::uint8_t character) { return character == ' ' || character == 0; }

// The first of `count` equal parts of `length` that part `index` starts at.
int partStart(int index, int length, int count) { return index * length / count; }

int luminance(std::uint32_t rgb) {
  return (299 * static_cast<int>((rgb >> 16) & 0xFF) + 587 * static_cast<int>((rgb >> 8) & 0xFF) +
          114 * static_cast<int>(rgb & 0xFF)) /
         1000;
}

// One item of the text panel: a line of text (each character in its own
// colour), a strip of `blocks` full blocks in `colour`, or a blank line.
struct PanelItem {
  enum class Kind { Text, Strip, Blank } kind = Kind::Blank;
  std::vector<TextCell> text;
  int blocks = 0;
  int colour = 0;
};

// The panel's items, in the order of the grid's rows: each row's text from
// its first to its last non-blank cell, split where blocks start or end; one
// blank line for blank rows between items.
std::vector<PanelItem> panelItems(const ScreenServices& screen) {
  const DisplayMode& mode = screen.mode();
  std::vector<PanelItem> items;
  bool blankPending = false;
  for (int row = 1; row <= mode.textRows; ++row) {
    int first = 0, last = 0;
    for (int column = 1; column <= mode.textColumns; ++column) {
      if (isBlank(screen.cell(row, column).character)) continue;
      if (first == 0) first = column;
      last = column;
    }
    if (first == 0) {
      blankPending = !items.empty();
      continue;
    }
    if (blankPending) items.push_back(PanelItem{});
    blankPending = false;
    for (int column = first; column <= last;) {
      const TextCell& cell = screen.cell(row, column);
      PanelItem item;
      if (cell.character == kCodePageFullBlock) {
        item.kind = PanelItem::Kind::Strip;
        item.colour = cell.colour;
        while (column <= last && screen.cell(row, column).character == kCodePageFullBlock &&
               screen.cell(row, column).colour == item.colour) {
          ++item.blocks;
          ++column;
        }
      } else {
        item.kind = PanelItem::Kind::Text;
        while (column <= last && screen.cell(row, column).character != kCodePageFullBlock) {
          item.text.push_back(screen.cell(row, column));
          ++column;
        }
        while (!item.text.empty() && isBlank(item.text.back().character)) item.text.pop_back();
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

// Rows a line of `length` characters takes at `width` columns.
int wrappedRows(std::size_t length, int width) {
  if (length == 0) return 1;
  return static_cast<int>((length + static_cast<std::size_t>(width) - 1) / static_cast<std::size_t>(width));
}

// The panel's rows at `width` columns (a margin of one column each side),
// strips `stripRows` high; a blank row before a strip that follows text.
int panelRows(const std::vector<PanelItem>& items, int width, int stripRows) {
  const int inner = std::max(1, width - 2);
  int rows = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PanelItem& item = items[i];
    if (item.kind == PanelItem::Kind::Strip) {
      if (i > 0 && items[i - 1].kind == PanelItem::Kind::Text) ++rows;
      rows += stripRows;
    } else {
      rows += wrappedRows(item.text.size(), inner);
    }
  }
  return rows;
}

// The width the panel would like: its longest line, or its widest strip.
int panelWidthWanted(const std::vector<PanelItem>& items, int stripColumns) {
  int width = 0;
  for (const PanelItem& item : items) {
    width = std::max(
        width, item.kind == PanelItem::Kind::Strip ? item.blocks * stripColumns : static_cast<int>(item.text.size()));
  }
  return width + 2;
}

// The sRGB component 0-255 made linear, c / 12.92 up to 0.04045 and
// ((c + 0.055) / 1.055) ^ 2.4 above, as a table: a call of pow at run time
// would make every run load libm (about ten page faults and half a megabyte
// of memory) for what only a run at a terminal uses. The values are glibc's
// pow, to the last bit; a test checks each against the formula.
constexpr std::array<double, 256> kLinearComponents{
    // clang-format off
    0.0, 0.0003035269835488375, 0.000607053967097675, 0.0009105809506465125,  // 0
    0.00121410793419535, 0.0015176349177441874, 0.001821161901293025, 0.0021246888848418626,  // 4
    0.0024282158683907, 0.0027317428519395373, 0.003035269835488375, 0.003346535763899161,  // 8
    0.003676507324047436, 0.004024717018496307, 0.004391442037410293, 0.004776953480693729,  // 12
    0.005181516702338386, 0.005605391624202723, 0.006048833022857054, 0.006512090792594475,  // 16
    0.006995410187265387, 0.007499032043226175, 0.008023192985384994, 0.008568125618069307,  // 20
    0.009134058702220787, 0.00972121732023785, 0.010329823029626936, 0.010960094006488246,  // 24
    0.011612245179743885, 0.012286488356915872, 0.012983032342173012, 0.013702083047289686,  // 28
    0.014443843596092545, 0.01520851442291271, 0.01599629336550963, 0.016807375752887384,  // 32
    0.017641954488384078, 0.018500220128379697, 0.019382360956935723, 0.0202885630566524,  // 36
    0.021219010376003555, 0.02217388479338738, 0.02315336617811041, 0.024157632448504756,  // 40
    0.02518685962736163, 0.026241221894849898, 0.027320891639074894, 0.028426039504420793,  // 44
    0.0295568344378088, 0.030713443732993635, 0.03189603307301153, 0.033104766570885055,  // 48
    0.03433980680868217, 0.03560131487502034, 0.03688945040110004, 0.0382043715953465,  // 52
    0.03954623527673284, 0.04091519690685319, 0.042311410620809675, 0.043735029256973465,  // 56
    0.04518620438567554, 0.046665086336880095, 0.04817182422688942, 0.04970656598412723,  // 60
    0.05126945837404324, 0.052860647023180246, 0.05448027644244237, 0.05612849004960009,  // 64
    0.05780543019106723, 0.0595112381629812, 0.06124605423161761, 0.06301001765316767,  // 68
    0.06480326669290577, 0.06662593864377289, 0.06847816984440017, 0.07036009569659588,  // 72
    0.07227185068231748, 0.07421356838014963, 0.07618538148130785, 0.07818742180518633,  // 76
    0.08021982031446832, 0.0822827071298148, 0.08437621154414882, 0.08650046203654976,  // 80
    0.08865558628577294, 0.09084171118340768, 0.09305896284668745, 0.0953074666309647,  // 84
    0.09758734714186246, 0.09989872824711389, 0.10224173308810132, 0.10461648409110419,  // 88
    0.10702310297826761, 0.10946171077829933, 0.1119324278369056, 0.11443537382697373,  // 92
    0.11697066775851084, 0.11953842798834562, 0.12213877222960187, 0.12477181756095049,  // 96
    0.12743768043564743, 0.1301364766903643, 0.13286832155381798, 0.13563332965520566,  // 100
    0.13843161503245183, 0.14126329114027164, 0.14412847085805777, 0.14702726649759498,  // 104
    0.14995978981060856, 0.15292615199615017, 0.1559264637078274, 0.1589608350608804,  // 108
    0.162029375639111, 0.1651321945016676, 0.16826940018969075, 0.1714411007328226,  // 112
    0.17464740365558504, 0.17788841598362912, 0.18116424424986022, 0.184474994500441,  // 116
    0.18782077230067787, 0.19120168274079138, 0.1946178304415758, 0.19806931955994886,  // 120
    0.20155625379439707, 0.20507873639031693, 0.20863687014525575, 0.21223075741405523,  // 124
    0.21586050011389926, 0.2195261997292692, 0.2232279573168085, 0.22696587351009836,  // 128
    0.23074004852434915, 0.23455058216100522, 0.238397573812271, 0.24228112246555486,  // 132
    0.24620132670783548, 0.25015828472995344, 0.25415209433082675, 0.2581828529215958,  // 136
    0.26225065752969623, 0.26635560480286247, 0.2704977910130658, 0.27467731206038465,  // 140
    0.2788942634768104, 0.2831487404299921, 0.2874408377269175, 0.29177064981753587,  // 144
    0.2961382707983211, 0.3005437944157765, 0.3049873140698863, 0.30946892281750854,  // 148
    0.31398871337571754, 0.31854677812509186, 0.32314320911295075, 0.3277780980565422,  // 152
    0.33245153634617935, 0.33716361504833037, 0.3419144249086609, 0.3467040563550296,  // 156
    0.35153259950043936, 0.3564001441459435, 0.3613067797835095, 0.3662525955988395,  // 160
    0.3712376804741491, 0.3762621229909065, 0.38132601143253014, 0.386429433787049,  // 164
    0.39157247774972326, 0.39675523072562685, 0.4019777798321958, 0.4072402119017367,  // 168
    0.41254261348390375, 0.4178850708481375, 0.4232676699860717, 0.4286904966139066,  // 172
    0.43415363617474895, 0.4396571738409188, 0.44520119451622786, 0.45078578283822346,  // 176
    0.45641102318040466, 0.4620769996544071, 0.467783796112159, 0.47353149614800955,  // 180
    0.4793201831008268, 0.4851499400560704, 0.4910208498478356, 0.4969329950608704,  // 184
    0.5028864580325687, 0.5088813208549338, 0.5149176653765214, 0.5209955732043543,  // 188
    0.5271151257058131, 0.5332764040105052, 0.5394794890121072, 0.5457244613701866,  // 192
    0.5520114015120001, 0.5583403896342679, 0.5647115057049292, 0.5711248294648731,  // 196
    0.5775804404296506, 0.5840784178911641, 0.5906188409193369, 0.5972017883637634,  // 200
    0.6038273388553378, 0.6104955708078648, 0.6172065624196511, 0.6239603916750761,  // 204
    0.6307571363461468, 0.6375968739940326, 0.6444796819705821, 0.6514056374198242,  // 208
    0.6583748172794485, 0.665387298282272, 0.6724431569576875, 0.6795424696330938,  // 212
    0.6866853124353135, 0.6938717612919899, 0.7011018919329731, 0.7083757798916868,  // 216
    0.7156935005064807, 0.7230551289219693, 0.7304607400903537, 0.7379104087727308,  // 220
    0.7454042095403874, 0.7529422167760779, 0.7605245046752924, 0.768151147247507,  // 224
    0.7758222183174236, 0.7835377915261935, 0.7912979403326302, 0.799102738014409,  // 228
    0.8069522576692516, 0.8148465722161012, 0.8227857543962835, 0.8307698767746546,  // 232
    0.83879901174074, 0.846873231509858, 0.8549926081242338, 0.8631572134541023,  // 236
    0.8713671191987972, 0.8796223968878317, 0.8879231178819663, 0.8962693533742664,  // 240
    0.9046611743911496, 0.9130986517934192, 0.9215818562772946, 0.9301108583754237,  // 244
    0.938685728457888, 0.9473065367331999, 0.9559733532492861, 0.9646862478944651,  // 248
    0.9734452903984125, 0.9822505503331171, 0.9911020971138298, 1.0,  // 252
    // clang-format on
};

double relativeLuminance(std::uint32_t rgb) {
  const auto linear = [](std::uint32_t component) { return kLinearComponents[component & 0xFF]; };
  return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

// A colour readable on `background`: `wanted` itself when it contrasts
// enough, else white or black, whichever contrasts more.
std::uint32_t readableOn(std::uint32_t wanted, std::uint32_t background) {
  constexpr double kReadable = 3.0;
  if (contrastRatio(wanted, background) >= kReadable) return wanted;
  return contrastRatio(0xFFFFFF, background) >= contrastRatio(0x000000, background) ? 0xFFFFFF : 0x000000;
}

}  // namespace

FrameArea frameAreaFor(const TerminalSize& size, int reservedRows) {
  const int rowsAvailable = std::max(1, size.rows - reservedRows);
  // A cell's height over its width; most terminal fonts are about twice as
  // high as wide.
  double cellShape = 2.0;
  if (size.cellWidthPixels > 0 && size.cellHeightPixels > 0) {
    cellShape = static_cast<double>(size.cellHeightPixels) / size.cellWidthPixels;
  }
  FrameArea area;
  area.rows = rowsAvailable;
  area.columns = static_cast<int>(rowsAvailable * cellShape * 4.0 / 3.0 + 0.5);
  if (area.columns > size.columns) {
    area.columns = size.columns;
    area.rows = std::max(1, static_cast<int>(size.columns * 3.0 / (4.0 * cellShape) + 0.5));
    area.rows = std::min(area.rows, rowsAvailable);
  }
  area.columns = std::max(1, area.columns);
  area.left = (size.columns - area.columns) / 2;
  area.top = (rowsAvailable - area.rows) / 2;
  return area;
}

TerminalSize boundedSize(const TerminalSize& size) {
  TerminalSize bounded = size;
  bounded.columns = std::clamp(size.columns, 1, kLargestFrame.columns);
  bounded.rows = std::clamp(size.rows, 1, kLargestFrame.rows);
  return bounded;
}

double contrastRatio(std::uint32_t first, std::uint32_t second) {
  const double a = relativeLuminance(first), b = relativeLuminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

FrameLayout layoutFrame(const ScreenServices& screen, const TerminalSize& size, int statusLines) {
  FrameLayout layout;
  const int statusRows = std::min(statusLines, std::max(0, size.rows - 1));
  layout.status = FrameArea{0, size.rows - statusRows, size.columns, statusRows};
  const int rowsAvailable = size.rows - statusRows;
  const std::vector<PanelItem> items = panelItems(screen);
  if (items.empty()) {
    layout.picture =
        frameAreaFor(TerminalSize{size.columns, rowsAvailable, size.cellWidthPixels, size.cellHeightPixels});
    return layout;
  }
  // A block two cells wide is about square.
  layout.stripColumns = 2;
  const int wanted = panelWidthWanted(items, layout.stripColumns);
  const auto pictureIn = [&](int columns, int rows) {
    if (columns < 4 || rows < 2) return FrameArea{};
    return frameAreaFor(TerminalSize{columns, rows, size.cellWidthPixels, size.cellHeightPixels});
  };
  // Beside: the panel takes the right-hand columns and strips up to 4 rows.
  FrameLayout beside = layout;
  bool besideFits = wanted <= size.columns;
  if (besideFits) {
    beside.stripRows = 4;
    while (beside.stripRows > 2 && panelRows(items, wanted, beside.stripRows) > rowsAvailable) --beside.stripRows;
    const int rows = panelRows(items, wanted, beside.stripRows);
    besideFits = rows <= rowsAvailable;
    beside.picture = pictureIn(size.columns - wanted, rowsAvailable);
    const int pictureRight = beside.picture.empty() ? 0 : beside.picture.left + beside.picture.columns;
    const int left = std::max(pictureRight, (size.columns - wanted + pictureRight) / 2);
    beside.panel = FrameArea{std::min(left, size.columns - wanted), (rowsAvailable - rows) / 2, wanted, rows};
  }
  // Below: the panel takes the bottom rows, as wide as the window allows.
  FrameLayout below = layout;
  const int belowWidth = std::min(wanted, size.columns);
  // Strips as high as leaves the picture two thirds of the rows.
  below.stripRows = 4;
  while (below.stripRows > 2 && 3 * panelRows(items, belowWidth, below.stripRows) > rowsAvailable) --below.stripRows;
  const int belowRows = panelRows(items, belowWidth, below.stripRows);
  const bool belowFits = belowRows <= rowsAvailable;
  if (belowFits) {
    below.picture = pictureIn(size.columns, rowsAvailable - belowRows);
    below.panel = FrameArea{(size.columns - belowWidth) / 2, rowsAvailable - belowRows, belowWidth, belowRows};
  }
  const auto pictureCells = [](const FrameLayout& option) { return option.picture.columns * option.picture.rows; };
  if (besideFits && (!belowFits || pictureCells(beside) >= pictureCells(below))) return beside;
  if (belowFits) return below;
  // A window too small for both: the text alone, strips one row high.
  layout.stripRows = 1;
  layout.panel = FrameArea{0, 0, belowWidth, rowsAvailable};
  return layout;
}

bool hasText(const ScreenServices& screen) {
  const DisplayMode& mode = screen.mode();
  for (int row = 1; row <= mode.textRows; ++row) {
    for (int column = 1; column <= mode.textColumns; ++column) {
      if (!isBlank(screen.cell(row, column).character)) return true;
    }
  }
  return false;
}

RgbImage screenImage(const ScreenServices& screen) {
  const DisplayMode& mode = screen.mode();
  RgbImage image(mode.width, mode.height);
  std::array<std::uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = rgbOf(screen.paletteEntry(i));
  const auto pixels = screen.pixels();
  for (int y = 0; y < mode.height; ++y) {
    for (int x = 0; x < mode.width; ++x) {
      image.set(x, y,
                colours[pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(mode.width) +
                               static_cast<std::size_t>(x)]]);
    }
  }
  return image;
}

void ScreenFrameComposer::composePicture(const ScreenServices& screen, const FrameArea& area, ColourDepth depth) {
  const DisplayMode& mode = screen.mode();
  picture_.resize(area.columns, area.rows);
  std::array<std::uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = rgbOf(screen.paletteEntry(i));
  const auto pixels = screen.pixels();
  const int halfRows = area.rows * 2;
  // Source column range of each cell column; at least one pixel wide.
  std::vector<int> columnStart(static_cast<std::size_t>(area.columns) + 1);
  for (int c = 0; c <= area.columns; ++c)
    columnStart[static_cast<std::size_t>(c)] = partStart(c, mode.width, area.columns);
  sumRed_.assign(static_cast<std::size_t>(area.columns), 0);
  sumGreen_.assign(sumRed_.size(), 0);
  sumBlue_.assign(sumRed_.size(), 0);
  sumCount_.assign(sumRed_.size(), 0);
  std::vector<std::uint32_t> upper(static_cast<std::size_t>(area.columns));
  for (int half = 0; half < halfRows; ++half) {
    int yStart = partStart(half, mode.height, halfRows);
    int yEnd = std::max(partStart(half + 1, mode.height, halfRows), yStart + 1);
    yStart = std::min(yStart, mode.height - 1);
    yEnd = std::min(yEnd, mode.height);
    std::fill(sumRed_.begin(), sumRed_.end(), 0);
    std::fill(sumGreen_.begin(), sumGreen_.end(), 0);
    std::fill(sumBlue_.begin(), sumBlue_.end(), 0);
    std::fill(sumCount_.begin(), sumCount_.end(), 0);
    for (int y = yStart; y < yEnd; ++y) {
      const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(mode.width);
      for (int c = 0; c < area.columns; ++c) {
        int xStart = std::min(columnStart[static_cast<std::size_t>(c)], mode.width - 1);
        const int xEnd = std::min(std::max(columnStart[static_cast<std::size_t>(c) + 1], xStart + 1), mode.width);
        std::uint32_t red = 0, green = 0, blue = 0;
        for (int x = xStart; x < xEnd; ++x) {
          const std::uint32_t rgb = colours[row[x]];
          red += rgb >> 16;
          green += (rgb >> 8) & 0xFF;
          blue += rgb & 0xFF;
        }
        const auto index = static_cast<std::size_t>(c);
        sumRed_[index] += red;
        sumGreen_[index] += green;
        sumBlue_[index] += blue;
        sumCount_[index] += static_cast<std::uint32_t>(xEnd - xStart);
      }
    }
    for (int c = 0; c < area.columns; ++c) {
      const auto index = static_cast<std::size_t>(c);
      const std::uint32_t count = std::max<std::uint32_t>(sumCount_[index], 1);
      const auto average = [&](std::uint32_t sum) { return static_cast<std::uint8_t>((sum + count / 2) / count); };
      const std::uint32_t rgb = packRgb(average(sumRed_[index]), average(sumGreen_[index]), average(sumBlue_[index]));
      if (half % 2 == 0) {
        upper[index] = rgb;
        continue;
      }
      FrameCell& cell = picture_.at(c, half / 2);
      if (depth == ColourDepth::None) {
        const int level = (luminance(upper[index]) + luminance(rgb)) / 2;
        cell = FrameCell{kShades[static_cast<std::size_t>(std::min(4, level * 5 / 256))], 0, 0};
      } else if (upper[index] == rgb) {
        cell = FrameCell{U' ', rgb, rgb};
      } else {
        cell = FrameCell{kUpperHalfBlock, upper[index], rgb};
      }
    }
  }
}

void ScreenFrameComposer::compose(const ScreenServices& screen, const TerminalSize& windowSize, ColourDepth depth,
                                  const std::vector<std::string>& status, bool pixelsChanged, CellFrame& frame) {
  const TerminalSize size = boundedSize(windowSize);
  layout_ = layoutFrame(screen, size, static_cast<int>(status.size()));
  const FrameArea& area = layout_.picture;
  std::array<std::int32_t, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = screen.paletteEntry(i);
  if (!area.empty() && (!pictureValid_ || pixelsChanged || palette != picturePalette_ || !(area == pictureArea_) ||
                        screen.mode().number != pictureMode_ || depth != pictureDepth_)) {
    composePicture(screen, area, depth);
    pictureValid_ = true;
    picturePalette_ = palette;
    pictureArea_ = area;
    pictureMode_ = screen.mode().number;
    pictureDepth_ = depth;
  }
  frame.resize(size.columns, size.rows);
  if (!area.empty()) {
    for (int row = 0; row < area.rows; ++row) {
      for (int column = 0; column < area.columns; ++column) {
        const int x = area.left + column, y = area.top + row;
        if (x >= 0 && x < size.columns && y >= 0 && y < size.rows) frame.at(x, y) = picture_.at(column, row);
      }
    }
  }
  drawPanel(screen, depth, frame);
  // The status lines, in a light grey on black, cut to the window.
  for (int line = 0; line < layout_.status.rows; ++line) {
    const int y = layout_.status.top + line;
    int x = 0;
    const std::string& text = status[static_cast<std::size_t>(line)];
    for (std::size_t i = 0; i < text.size() && x < size.columns;) {
      // UTF-8 to a code point.
      const auto lead = static_cast<unsigned char>(text[i]);
      std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
      for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
      frame.at(x++, y) = FrameCell{point, 0xC0C0C0, 0x000000};
      i += length;
    }
  }
}

void ScreenFrameComposer::drawPanel(const ScreenServices& screen, ColourDepth depth, CellFrame& frame) const {
  const FrameArea& panel = layout_.panel;
  if (panel.empty()) return;
  const std::uint32_t background = rgbOf(screen.paletteEntry(0));
  const auto put = [&](int x, int y, const FrameCell& cell) {
    if (x >= panel.left && x < panel.left + panel.columns && y >= panel.top && y < panel.top + panel.rows &&
        x < frame.columns() && y < frame.rows())
      frame.at(x, y) = cell;
  };
  for (int y = panel.top; y < panel.top + panel.rows; ++y) {
    for (int x = panel.left; x < panel.left + panel.columns; ++x) put(x, y, FrameCell{U' ', background, background});
  }
  const int inner = std::max(1, panel.columns - 2);
  const std::vector<PanelItem> items = panelItems(screen);
  int y = panel.top;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PanelItem& item = items[i];
    if (item.kind == PanelItem::Kind::Blank) {
      ++y;
      continue;
    }
    if (item.kind == PanelItem::Kind::Text) {
      for (std::size_t k = 0; k < item.text.size(); ++k) {
        const TextCell& character = item.text[k];
        const int x = panel.left + 1 + static_cast<int>(k % static_cast<std::size_t>(inner));
        const int row = y + static_cast<int>(k / static_cast<std::size_t>(inner));
        const std::uint32_t colour = readableOn(rgbOf(screen.paletteEntry(character.colour)), background);
        put(x, row, FrameCell{codePage437ToUnicode(character.character), colour, background});
      }
      y += wrappedRows(item.text.size(), inner);
      continue;
    }
    if (i > 0 && items[i - 1].kind == PanelItem::Kind::Text) ++y;
    const std::uint32_t colour = rgbOf(screen.paletteEntry(item.colour));
    const int width = std::min(inner, item.blocks * layout_.stripColumns);
    const int height = layout_.stripRows;
    // The frame contrasts with the strip's colour, so that it shows even
    // where the strip is the background's colour.
    const std::uint32_t frameColour = relativeLuminance(colour) > 0.25 ? 0x404040 : 0xC0C0C0;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        FrameCell cell{U' ', colour, colour};
        if (depth == ColourDepth::None) {
          cell = FrameCell{kFullBlock, 0, 0};
        } else if (height >= 2 && row == 0) {
          cell = FrameCell{kFrameTop, frameColour, colour};
        } else if (height >= 2 && row == height - 1) {
          cell = FrameCell{kFrameBottom, frameColour, colour};
        } else if (column == 0) {
          cell = FrameCell{kFrameLeft, frameColour, colour};
        } else if (column == width - 1) {
          cell = FrameCell{kFrameRight, frameColour, colour};
        }
        put(panel.left + 1 + column, y + row, cell);
      }
    }
    y += height;
  }
}

}  // namespace tesselor
