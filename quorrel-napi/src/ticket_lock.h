// `TicketLock`: a lock with one permit whose turns go in the order places in line were taken. A
// caller takes its place (a `Ticket`) at once, where the order is decided (a batch session's call on
// the JavaScript thread), and waits for its turn later, on whichever thread runs its work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace quorrel_napi {

class TicketLock {
 public:
  class Turn;

  // A place in line. Waiting on it gives the turn; a ticket dropped without waiting (its work never
  // ran) gives up its place, so later tickets do not wait for it.
  class Ticket {
   public:
    Ticket(Ticket&& other) noexcept : lock_(std::move(other.lock_)), number_(other.number_) {}
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    ~Ticket();

    // Blocks until every earlier ticket has had its turn and given it back; use once.
    Turn wait();

   private:
    friend class TicketLock;
    Ticket(std::shared_ptr<TicketLock> lock, std::uint64_t number) : lock_(std::move(lock)), number_(number) {}

    std::shared_ptr<TicketLock> lock_;  // null once used
    std::uint64_t number_;
  };

  // The permit; the next ticket in line gets it when this is dropped.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : lock_(std::move(other.lock_)), number_(other.number_) {}
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    ~Turn();

   private:
    friend class Ticket;
    Turn(std::shared_ptr<TicketLock> lock, std::uint64_t number) : lock_(std::move(lock)), number_(number) {}

    std::shared_ptr<TicketLock> lock_;
    std::uint64_t number_;
  };

  // The next place in line of `lock` (which the ticket keeps alive).
  static Ticket take(std::shared_ptr<TicketLock> lock);

 private:
  // Under mutex_: `number` is done; the turn moves on past every ticket given up.
  void pass_on_locked(std::uint64_t number);

  std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  std::set<std::uint64_t> given_up_;
};

}  // namespace quorrel_napi
