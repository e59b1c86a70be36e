/*
 * Keeps a record of what is painted while recording is on: texts, overlays, owner claims, and mark
 * layers reduced to a bit mask plus main colours. The recording calls return early unless start()
 * has set the active flag, and they append to function-local static lists that the accessors hand
 * out by reference. start() empties those lists and stop() only clears the flag, so results are
 * read after stop() and last until the next start(). Two scope objects set the owner and role that
 * later text entries are stamped with.
 */
#include "chart/TextRecorder.h"
#include "platform/ThreadChecks.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace vt {

namespace {

// The list has no lock, so every access goes through the GUI thread check first; the other three
// lists work the same way.
std::vector<DrawnText> &kept()
{
    VT_ASSERT_GUI_THREAD();
    static std::vector<DrawnText> texts;
    return texts;
}

std::vector<DrawnMarks> &keptMarks()
{
    VT_ASSERT_GUI_THREAD();
    static std::vector<DrawnMarks> marks;
    return marks;
}

std::vector<DrawnOverlay> &keptOverlays()
{
    VT_ASSERT_GUI_THREAD();
    static std::vector<DrawnOverlay> overlays;
    return overlays;
}

std::vector<const QWidget *> &keptClaims()
{
    VT_ASSERT_GUI_THREAD();
    static std::vector<const QWidget *> owners;
    return owners;
}

const QWidget *currentOwner = nullptr;
DrawnRole currentRole = DrawnRole::Text;

} // namespace

bool DrawnMarks::covers(int x, int y) const
{
    if (!bounds.contains(x, y))
        return false;
    // Uses the layout recordMarks() writes: rows of 64-bit words, lowest bit leftmost. A point 70
    // pixels right of the box's left edge is bit 6 of word 1 in its row.
    const int cx = x - bounds.left(), cy = y - bounds.top();
    return (bits[size_t(cy) * size_t(wordsPerRow()) + size_t(cx / 64)] >> (cx % 64)) & 1u;
}

void TextLayoutRecorder::start()
{
    kept().clear();
    keptMarks().clear();
    keptOverlays().clear();
    keptClaims().clear();
    active_ = true;
}

void TextLayoutRecorder::stop()
{
    active_ = false;
}

const std::vector<DrawnText> &TextLayoutRecorder::texts()
{
    return kept();
}

const std::vector<DrawnMarks> &TextLayoutRecorder::marks()
{
    return keptMarks();
}

const std::vector<DrawnOverlay> &TextLayoutRecorder::overlays()
{
    return keptOverlays();
}

void TextLayoutRecorder::recordOverlay(QPainter *p, DrawnOverlay::Kind kind, const QRect &box, const QColor &color)
{
    if (!active_ || !p || box.isEmpty())
        return;
    const QWidget *owner = currentOwner;
    // The cast gives null when the painter draws on something other than a widget, such as an
    // image; an OwnerScope supplies the owner there.
    if (!owner)
        owner = dynamic_cast<const QWidget *>(p->device());
    QRect shown = p->worldTransform().mapRect(box);
    if (p->hasClipping())
        shown &= p->clipBoundingRect().toAlignedRect();
    if (shown.isEmpty())
        return;
    // The text count fixes the overlay's place in the drawing order: with 3 stored, texts 0 to 2
    // were recorded before it.
    keptOverlays().push_back({kind, owner, shown, color, kept().size()});
}

void TextLayoutRecorder::claim(const QWidget *owner)
{
    if (active_ && owner)
        keptClaims().push_back(owner);
}

const std::vector<const QWidget *> &TextLayoutRecorder::claimed()
{
    return keptClaims();
}

size_t TextLayoutRecorder::count()
{
    return kept().size();
}

void TextLayoutRecorder::dropSince(size_t count)
{
    // The guard matters because resize() with a larger count would append blank entries.
    if (count < kept().size())
        kept().resize(count);
}

void TextLayoutRecorder::record(QPainter *p, const QString &text, const QRect &rect, const QRect *area, const QString &whole)
{
    if (!active_ || text.isEmpty() || !p)
        return;
    const QWidget *owner = currentOwner;
    if (!owner)
        owner = dynamic_cast<const QWidget *>(p->device());
    QRect room;
    if (area)
        room = *area;
    // The clip's bounds come in the painter's logical coordinates, like the area, so the two are
    // intersected before the transform is applied below.
    if (p->hasClipping()) {
        const QRect clip = p->clipBoundingRect().toAlignedRect();
        room = area ? room.intersected(clip) : clip;
    } else if (!area) {
        room = owner ? owner->rect() : QRect(QPoint(0, 0), QSize(p->device()->width(), p->device()->height()));
    }
    const QTransform &t = p->worldTransform();
    QColor color = p->pen().color();
    if (p->opacity() < 1.0)
        color.setAlphaF(color.alphaF() * float(p->opacity()));
    // The whole text is stored only when it differs from the drawn one; otherwise that field stays
    // empty.
    const bool elided = !whole.isEmpty() && whole != text;
    kept().push_back({text, t.mapRect(rect), t.mapRect(room), owner, elided, color, currentRole, elided ? whole : QString()});
}

void TextLayoutRecorder::recordMarks(const QWidget *owner, const QString &title, const QImage &layer, bool filled,
                                     const QString &name, bool grounds)
{
    if (!active_ || layer.isNull())
        return;
    // Both accepted formats hold a pixel as 32 bits with alpha on top, which the QRgb row reads
    // below rely on.
    const QImage img = layer.format() == QImage::Format_ARGB32_Premultiplied || layer.format() == QImage::Format_ARGB32
                           ? layer
                           : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The box of what was drawn, then its pixels as bits and its colours by use.
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(row[x]) > 0x40) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // Still -1 when no pixel passed the alpha threshold, so an empty layer leaves no entry.
    if (right < 0)
        return;
    DrawnMarks m;
    m.owner = owner;
    m.title = title;
    m.name = name;
    m.filled = filled;
    m.grounds = grounds;
    m.bounds = QRect(QPoint(left, top), QPoint(right, bottom));
    const int words = m.wordsPerRow();
    m.bits.assign(size_t(words) * size_t(m.bounds.height()), 0);
    QHash<QRgb, int> uses;
    for (int y = top; y <= bottom; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = left; x <= right; ++x) {
            if (qAlpha(row[x]) <= 0x40)
                continue;
            const int cx = x - left;
            // The one is widened to 64 bits before the shift, since cx % 64 can exceed the width
            // of an int.
            m.bits[size_t(y - top) * size_t(words) + size_t(cx / 64)] |= uint64_t(1) << (cx % 64);
            // Edges a smoothed line blends are not its colour; whole pixels are.
            if (qAlpha(row[x]) == 0xff)
                ++uses[row[x] | 0xff000000u];
        }
    }
    std::vector<std::pair<int, QRgb>> byUse;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it)
        byUse.emplace_back(it.value(), it.key());
    std::sort(byUse.begin(), byUse.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    int total = 0;
    for (const auto &u : byUse)
        total += u.first;
    // Keeps at most four colours, commonest first, each with at least a twentieth of the opaque
    // pixels: of 200, a colour with 10 stays and one with 9 goes. A layer without opaque pixels
    // gets no colours but is still recorded.
    for (const auto &u : byUse)
        if (m.colors.size() < 4 && u.first * 20 >= total)
            m.colors.push_back(QColor::fromRgb(u.second));
    keptMarks().push_back(std::move(m));
}

// Saves the owner in force so that scopes can nest; they must end in reverse order for the right
// one to come back.
TextLayoutRecorder::OwnerScope::OwnerScope(const QWidget *w) : previous_(currentOwner)
{
    currentOwner = w;
}

TextLayoutRecorder::OwnerScope::~OwnerScope()
{
    currentOwner = previous_;
}

TextLayoutRecorder::RoleScope::RoleScope(DrawnRole role) : previous_(currentRole)
{
    currentRole = role;
}

TextLayoutRecorder::RoleScope::~RoleScope()
{
    currentRole = previous_;
}

} // namespace vt
