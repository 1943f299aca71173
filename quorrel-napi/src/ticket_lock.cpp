/*
 * Serves tickets strictly by number, with both counters and the set of abandoned numbers guarded
 * by one mutex. A ticket is taken, waited on for its turn, and the turn's destructor moves the
 * line on.
 */
#include "quorrel-napi/src/ticket_lock.h"

namespace quorrel_napi {

TicketLock::Ticket TicketLock::take(std::shared_ptr<TicketLock> lock) {
  std::uint64_t number = 0;
  {
    std::lock_guard guard(lock->mutex_);
    number = lock->next_ticket_++;
  }
  return Ticket(std::move(lock), number);
}

// If 3 is done while 4 and 5 were given up, serving_ ends at 6. All waiters are woken because they
// share one condition variable and only the holder of 6 may proceed.
void TicketLock::pass_on_locked(std::uint64_t number) {
  serving_ = number + 1;
  for (auto next = given_up_.find(serving_); next != given_up_.end(); next = given_up_.find(serving_)) {
    given_up_.erase(next);
    ++serving_;
  }
  turn_changed_.notify_all();
}

TicketLock::Ticket::~Ticket() {
  if (!lock_) return;
  std::lock_guard guard(lock_->mutex_);
  if (lock_->serving_ == number_) {
    lock_->pass_on_locked(number_);
  } else {
    lock_->given_up_.insert(number_);
  }
}

TicketLock::Turn TicketLock::Ticket::wait() {
  // Emptying lock_ makes the ticket's destructor do nothing, so the place passes to the Turn
  // alone.
  std::shared_ptr<TicketLock> lock = std::move(lock_);
  {
    std::unique_lock guard(lock->mutex_);
    lock->turn_changed_.wait(guard, [&] { return lock->serving_ == number_; });
  }
  return Turn(std::move(lock), number_);
}

TicketLock::Turn::~Turn() {
  if (!lock_) return;
  std::lock_guard guard(lock_->mutex_);
  lock_->pass_on_locked(number_);
}

}  // namespace quorrel_napi
