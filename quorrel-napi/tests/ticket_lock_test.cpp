// The session lock: turns go in the order tickets were taken, whatever order the waiting threads
// start in, and a ticket dropped unused lets the tickets after it through.
#include "quorrel-napi/src/ticket_lock.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel_napi {
namespace {

TEST(TicketLock, TurnsFollowTheTicketsAndSkipTheOnesGivenUp) {
  auto lock = std::make_shared<TicketLock>();
  std::vector<std::unique_ptr<TicketLock::Ticket>> tickets;
  for (std::size_t i = 0; i < 6; ++i) tickets.push_back(std::make_unique<TicketLock::Ticket>(TicketLock::take(lock)));
  // Ticket 1 is given up before its turn, ticket 4 once its turn has come (see below).
  tickets[1].reset();

  std::mutex mutex;
  std::vector<std::size_t> order;
  std::size_t released = 0;
  std::vector<std::thread> threads;
  // Started last first, so a lock that served whoever waits first would get the order backwards.
  for (std::size_t i : {5u, 3u, 2u, 0u}) {
    threads.emplace_back([&, i, ticket = std::move(tickets[i])] {
      {
        const TicketLock::Turn turn = ticket->wait();
        std::lock_guard guard(mutex);
        order.push_back(i);
      }
      std::lock_guard guard(mutex);
      ++released;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Once 0, 2 and 3 have given the lock back it is turn 4's; dropping that ticket unused then
  // hands the turn straight to 5.
  while (true) {
    {
      std::lock_guard guard(mutex);
      if (released == 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  tickets[4].reset();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 2, 3, 5}));
}

}  // namespace
}  // namespace quorrel_napi
