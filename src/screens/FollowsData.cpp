/*
 * Follower is owned by its page and watches the page's Show events. Every commit marks the page
 * stale and queues a single reload for after the current event, which runs only while the page is
 * visible; a hidden page reloads on its next Show. FollowData wires the database's committed
 * signal to a new Follower, which is deleted with the page.
 */
#include "FollowsData.h"

#include "db/Database.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vardo {

namespace {
class Follower : public QObject {
public:
    Follower(QWidget* page, std::function<void()> reload)
        : QObject(page), m_page(page), m_reload(std::move(reload)) {
        page->installEventFilter(this);
    }

    void changed() {
        m_stale = true;
        // m_queued folds any number of commits before the timer fires into one reload.
        if (m_queued) return;
        m_queued = true;
        // Many commits of one command give one reload, after it.
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            if (m_page->isVisible()) reloadIfStale();
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_page && event->type() == QEvent::Show) reloadIfStale();
        // Returns false so the Show event still reaches the page.
        return false;
    }

private:
    void reloadIfStale() {
        if (!m_stale) return;
        m_stale = false;
        m_reload();
    }

    QWidget* m_page;
    std::function<void()> m_reload;
    bool m_stale = false;
    bool m_queued = false;
};
}  // namespace

void FollowData(QWidget* page, Database& db, std::function<void()> reload) {
    auto* f = new Follower(page, std::move(reload));
    QObject::connect(&db.changes(), &DataChanges::committed, f, [f] { f->changed(); });
}

}  // namespace vardo
