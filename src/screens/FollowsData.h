#pragma once

#include <functional>

class QWidget;

namespace vardo {

class Database;

// Reads a page's stored data again whenever a unit of work was committed:
// once the event that committed it is done, while the page shows; when it is
// shown next, otherwise. Whatever changed the data (a command, a form, a
// server's receipt) needs no reload of its own.
void FollowData(QWidget* page, Database& db, std::function<void()> reload);

}  // namespace vardo
