/*
 * Connects a K-line window to the running main window through a context of callbacks, and
 * registers the window class with the view factory. The factory function builds its context when
 * it is called, so the main window is looked up when a view is made and not at registration. The
 * lookup templates accept a main window type with or without a given code table; a missing table
 * or code gives an empty string or 0. The callbacks keep the raw main window pointer, so they must
 * not run after that window is destroyed.
 */
#include "kline/Kxianhost.h"

#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "shell/ViewHooks.h"
#include "shell/WebLink.h"

#include <QUrl>

namespace {

// Code-table maps are looked up with find, never inserted into (workers read them too).
template <class Map>
auto findIn(const Map &m, const std::string &code) -> typename Map::mapped_type
{
    auto it = m.find(code);
    return it == m.end() ? typename Map::mapped_type{} : it->second;
}

template <class D>
std::string nameByCode(const D &d, const std::string &code)
{
    // The test is made at compile time for the type D: without this map the lookup is not compiled
    // at all and the name is empty.
    if constexpr (requires { d.NameByCode.find(code); })
        return findIn(d.NameByCode, code);
    else
        return {};
}

template <class D>
std::string displayNameByCode(const D &d, const std::string &code)
{
    if constexpr (requires { d.DisplayNameByCode.find(code); })
        return findIn(d.DisplayNameByCode, code);
    else
        return {};
}

template <class D>
std::string priceFormatByCode(const D &d, const std::string &code)
{
    if constexpr (requires { d.PriceFormatByCode.find(code); })
        return findIn(d.PriceFormatByCode, code);
    else
        return {};
}

template <class D>
double weightByCode(const D &d, const std::string &code)
{
    if constexpr (requires { d.IndexWeightByCode.find(code); })
        return double(findIn(d.IndexWeightByCode, code));
    else
        return 0.0;
}

template <class D>
std::string mainCodeOf(const D &d, const std::string &product)
{
    if constexpr (requires { d.MainCodeByProduct.find(product); })
        return findIn(d.MainCodeByProduct, product);
    else
        return {};
}

} // namespace

TKlineContext KlineContextFromMainWindow()
{
    TKlineContext c;
    TForm1 *f = Form1;
    // With no main window the default-constructed context goes back, with none of the callbacks
    // below set.
    if (!f)
        return c;
    WireMainWindowHooks(c, f);
    c.contractName = [f](const std::string &code) { return nameByCode(*f, code); };
    c.priceFormat = [f](const std::string &code) { return priceFormatByCode(*f, code); };
    c.contractMonthName = [f](const std::string &code) { return displayNameByCode(*f, code); };
    c.contractNumber = [f](const std::string &code) { return weightByCode(*f, code); };
    // Read once, here; a later change in the main contract table does not reach a context already
    // built, while the callbacks above look up afresh on each call.
    c.defaultCode = mainCodeOf(*f, "rb");
    c.reloadBulk = [f](const std::string &kind, std::function<void(bool)> done) {
        f->LoadDate_HTTP_Once(kind, std::move(done));
    };
    c.openArticle = [f](const std::string &id, double width, double height) { f->OpenArticle(id, width, height); };
    c.openSitePage = [f](const std::string &path) { vt::openWebPage(f->WebSiteBase + path, f); };
    c.toggleSidePanel = [f] {
        if (!f->Panel_Size)
            return false;
        // isHidden reports the panel's own flag, whereas isVisible would also be false under a
        // hidden parent. A hidden panel is shown and the result is true.
        f->Panel_Size->setVisible(f->Panel_Size->isHidden());
        return !f->Panel_Size->isHidden();
    };
    return c;
}

void RegisterKlineViews()
{
    vt::registerView(QStringLiteral("TFrm_KX"), [] { return new TFrm_KX(KlineContextFromMainWindow()); });
}
