#include "notices/notice_pacing.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace qualmor {

std::optional<Notice> NoticePacing::offer(std::int64_t now, Notice notice) {
  forget_before(now);
  if (in_burst_ && now - last_offer_ >= kNoticeQuietMs) in_burst_ = false;
  last_offer_ = now;
  // During a burst, and behind a held notice, everything waits for the
  // summary; the last slot of the window is kept for it.
  if (!in_burst_ && !held_ && sent_.size() + 1 < kNoticesPerMinute) {
    sent_.push_back(now);
    return notice;
  }
  if (!held_) held_since_ = now;
  held_ = std::move(notice);
  in_burst_ = true;
  return std::nullopt;
}

std::optional<std::int64_t> NoticePacing::due() const {
  if (!held_) return std::nullopt;
  const std::int64_t settled =
      std::min(last_offer_ + kNoticeQuietMs, held_since_ + kNoticeWindowMs);
  const std::int64_t slot_free = sent_.size() < kNoticesPerMinute
                                     ? 0
                                     : sent_[sent_.size() - kNoticesPerMinute] + kNoticeWindowMs;
  return std::max(settled, slot_free);
}

std::optional<Notice> NoticePacing::take_due(std::int64_t now) {
  const auto when = due();
  if (!when || now < *when) return std::nullopt;
  forget_before(now);
  sent_.push_back(now);
  auto notice = std::move(held_);
  held_.reset();
  return notice;
}

void NoticePacing::forget_before(std::int64_t now) {
  while (!sent_.empty() && sent_.front() <= now - kNoticeWindowMs) sent_.pop_front();
}

namespace {

std::int64_t monotonic_ms() {
  return g_get_monotonic_time() / 1000;
}

struct PacedSender {
  NoticeSender send;
  NoticePacing pacing;
  guint timer = 0;

  ~PacedSender() {
    if (timer) g_source_remove(timer);
  }

  // One timer at a time, set for when the held notice is due; it sets itself
  // again when newer notices have pushed that time back.
  void follow() {
    const auto when = pacing.due();
    if (!when || timer) return;
    const std::int64_t wait = std::max<std::int64_t>(0, *when - monotonic_ms());
    timer = g_timeout_add(static_cast<guint>(wait), &PacedSender::fire, this);
  }

  static gboolean fire(gpointer data) {
    auto* self = static_cast<PacedSender*>(data);
    self->timer = 0;
    if (auto notice = self->pacing.take_due(monotonic_ms()))
      self->send(notice->title, notice->body);
    self->follow();
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

NoticeSender paced_notices(NoticeSender send) {
  auto paced = std::make_shared<PacedSender>();
  paced->send = std::move(send);
  return [paced](const std::string& title, const std::string& body) {
    if (auto now = paced->pacing.offer(monotonic_ms(), Notice{title, body})) {
      paced->send(now->title, now->body);
    }
    paced->follow();
  };
}

}  // namespace qualmor
