/*
 * Keeps a list of child pages and shows one of them, the current page, over the whole area. Pages
 * enter through addWidget and leave through removeWidget or when Qt reports the child gone; both
 * ways out meet in dropPage, which picks a successor. A change of page while the area is hidden is
 * only recorded, and showEvent puts it on screen later.
 */
#include "compat/ui/MdiClient.h"

#include <QChildEvent>
#include <QPainter>

#include <algorithm>

namespace compat::ui {

MdiClient::MdiClient(QWidget* parent)
    : QWidget(parent)
{ }

int MdiClient::addWidget(QWidget* page)
{
    if (!page)
        return -1;
    if (const int index = indexOf(page); index >= 0)
        return index;
    page->setParent(this);
    // Hidden on purpose, so it does not show with the area; hiding a page
    // never shown costs nothing.
    page->hide();
    m_pages.push_back(page);
    if (!m_current)
        setCurrentWidget(page);
    return count() - 1;
}

void MdiClient::removeWidget(QWidget* page)
{
    if (!dropPage(page))
        return;
    // dropPage forgets the current page without hiding it, so it is hidden here, after its
    // successor is up. It stays a child of the area.
    page->hide();
}

void MdiClient::setCurrentWidget(QWidget* page)
{
    if (page == m_current || indexOf(page) < 0)
        return;
    QWidget* previous = m_current;
    m_current = page;
    // The new page comes up before the old one goes, so the area is not left bare in between.
    if (isVisible())
        showCurrent();
    if (previous)
        previous->hide();
}

int MdiClient::indexOf(QWidget* page) const
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

QWidget* MdiClient::widget(int index) const
{
    return index >= 0 && index < count() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

bool MdiClient::event(QEvent* event)
{
    // A page deleted or taken away elsewhere leaves the list.
    if (event->type() == QEvent::ChildRemoved)
        dropPage(static_cast<QChildEvent*>(event)->child());
    return QWidget::event(event);
}

void MdiClient::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showCurrent();
}

void MdiClient::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the current page follows the size; the others get theirs in showCurrent.
    if (m_current)
        m_current->setGeometry(rect());
}

bool MdiClient::dropPage(QObject* page)
{
    // Compares addresses only, as the child may already be partly destroyed.
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end())
        return false;
    const auto next = m_pages.erase(it);
    // A page being deleted has already cleared the guard of the current one.
    if (page == m_current.data() || !m_current) {
        // Cleared first so that setCurrentWidget has no previous page to hide, which may be the
        // one being destroyed. With A, B, C, losing current B selects C; losing current C selects
        // B.
        m_current = nullptr;
        if (!m_pages.empty())
            setCurrentWidget(next != m_pages.end() ? *next : m_pages.back());
    }
    return true;
}

void MdiClient::setBackgroundColour(const QColor& colour)
{
    m_background = colour;
    update();
}

void MdiClient::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_background.isValid())
        QPainter(this).fillRect(rect(), m_background);
}

void MdiClient::showCurrent()
{
    if (!m_current)
        return;
    m_current->setGeometry(rect());
    m_current->raise();
    m_current->show();
}

} // namespace compat::ui
