/*
 * Runs a widget host and the tools around it as child processes and turns their output into data a
 * test can check. Child starts a process with its standard output on a pipe; runProgram drains
 * that pipe, XvfbDisplay reads a display number from it, and ShownWidget hands it to TraceEvents.
 * There a reader thread parses lines into events_ under mutex_, while the test's thread searches
 * that list by index and sleeps on arrived_ for more. The child must have ended before the reader
 * can be joined. Picture, difference and shrinkPng work on the captured PNGs pixel by pixel.
 */
#include "live_widget_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace stowpad::widget::testing {
namespace {

// Inherited entries whose name is in `extra` are left out, so a name is not passed with two
// values. An empty value yields `NAME=`, which sets the variable to nothing rather than removing
// it.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (!extra.contains(name)) out.push_back(text);
  }
  for (const auto& [name, value] : extra) out.push_back(name + "=" + value);
  return out;
}

// The result points into the strings of `texts`, so that vector must stay alive and unchanged
// until the spawn call has returned. The closing null ends the list as exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
             Errors errors) {
  int pipe[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of children; dup2 clears the flag on the copy at
  // standard output. A stray write end in another process would hold back the end of file the
  // readers wait for.
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  if (errors == Errors::quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = mergedEnvironment(environment);
  std::vector<char*> argumentPointers = pointers(arguments);
  std::vector<char*> variablePointers = pointers(variables);
  const int failed = ::posix_spawnp(&pid_, argumentPointers[0], &actions, nullptr, argumentPointers.data(),
                                    variablePointers.data());
  // The parent's write end has to go too, or reading output_ would not reach end of file once the
  // child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  output_ = pipe[0];
  if (failed != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
  }
}

// A child already reaped by waitFor has status_ set and is not signalled, since its pid may belong
// to another process by then. Otherwise it is killed and reaped, so no zombie stays.
Child::~Child() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (output_ >= 0) ::close(output_);
}

std::optional<int> Child::waitFor(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // The child is checked before the deadline, so a timeout of 0 still looks once.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // The status is kept because a child can be reaped once. Exit code 3 gives 3; an end by
      // SIGTERM (15) gives 128 + 15 = 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    ::usleep(10000);
  }
}

void Child::terminate() {
  if (pid_ > 0 && !status_) ::kill(pid_, SIGTERM);
}

Ran runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
               std::chrono::milliseconds timeout) {
  Ran ran;
  Child child(argv, environment);
  // One deadline covers reading and waiting. The output is drained first because a child that
  // fills the pipe blocks in write and cannot exit while nobody reads.
  const auto deadline = Clock::now() + timeout;
  std::array<char, 4096> buffer{};
  for (;;) {
    pollfd ready{child.output(), POLLIN, 0};
    const int wait = static_cast<int>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    if (::poll(&ready, 1, wait) <= 0) break;
    const ssize_t n = ::read(child.output(), buffer.data(), buffer.size());
    if (n <= 0) break;
    ran.out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  // If time runs out before the child ends, status keeps its -1 and Child's destructor kills the
  // process on return.
  if (const std::optional<int> status = child.waitFor(std::max(std::chrono::milliseconds(0),
                                                              std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  deadline - Clock::now())))) {
    ran.status = *status;
  }
  return ran;
}

XvfbDisplay::XvfbDisplay() {
  try {
    // Xvfb writes the display number it chose to the descriptor -displayfd
    // names: our pipe, which Child puts on its standard output.
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                 "-noreset"},
        std::map<std::string, std::string>{}, Child::Errors::quiet);
  } catch (const std::exception& error) {
    why_ = error.what();
    return;
  }
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  // The newline marks the number as complete: a bare "9" might be the start of "99". With "99\n"
  // the display name becomes ":99".
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd ready{server_->output(), POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      if (server_->waitFor(std::chrono::milliseconds(0))) break;
      continue;
    }
    char c = 0;
    if (::read(server_->output(), &c, 1) != 1) break;
    number += c;
  }
  if (number.empty() || number.find('\n') == std::string::npos) {
    why_ = "Xvfb did not report a display";
    server_.reset();
    return;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
}

// SIGTERM lets the X server remove its lock file and socket. If it still runs after 5 seconds,
// Child's destructor kills it.
XvfbDisplay::~XvfbDisplay() {
  if (server_) {
    server_->terminate();
    server_->waitFor(std::chrono::seconds(5));
  }
}

// reader_ is declared last, so the mutex, the condition variable and the list exist before the
// thread uses them.
TraceEvents::TraceEvents(int output) : reader_([this, output] { read(output); }) {}

TraceEvents::~TraceEvents() { reader_.join(); }

void TraceEvents::read(int output) {
  std::string pending;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(output, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(n));
    // One read may bring several lines or part of one; what follows the last newline stays in
    // pending until the rest arrives.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      Json event = parseJson(pending.substr(0, end));
      pending.erase(0, end + 1);
      const std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
      arrived_.notify_all();
    }
  }
  const std::lock_guard lock(mutex_);
  ended_ = true;
  arrived_.notify_all();
}

std::size_t TraceEvents::seen() const {
  const std::lock_guard lock(mutex_);
  return events_.size();
}

// `matches` runs with mutex_ held, so it must not call seen, eventsNamed or another wait on this
// object.
Json TraceEvents::waitFor(const std::function<bool(const Json&)>& matches, std::chrono::milliseconds timeout,
                          std::size_t from, std::size_t* at) {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mutex_);
  std::size_t checked = from;
  // Resumes at `checked`, so rejected events are not tested again; on a hit `checked` stays at the
  // match.
  auto found = [&] {
    for (; checked < events_.size(); ++checked) {
      if (matches(events_[checked])) {
        if (at != nullptr) *at = checked;
        return true;
      }
    }
    return false;
  };
  for (;;) {
    if (found()) return events_[checked];
    if (ended_ || arrived_.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
  // An event may have been added just as the wait timed out, so the rest of the list is searched
  // once more.
  if (found()) return events_[checked];
  ADD_FAILURE() << "the awaited event did not come; " << events_.size() << " events came"
                << (ended_ ? " and the program ended" : "");
  return Json();
}

Json TraceEvents::waitForEvent(const std::string& name, std::size_t from, std::chrono::milliseconds timeout,
                               std::size_t* at) {
  return waitFor(
      [&](const Json& event) {
        const Json* kind = event.find("event");
        return kind != nullptr && kind->stringValue() != nullptr && *kind->stringValue() == name;
      },
      timeout, from, at);
}

std::vector<Json> TraceEvents::eventsNamed(const std::string& name, std::size_t from) const {
  const std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (std::size_t i = from; i < events_.size(); ++i) {
    if (*events_[i].find("event")->stringValue() == name) out.push_back(events_[i]);
  }
  return out;
}

ShownWidget::ShownWidget(const std::string& host, const std::vector<std::string>& arguments,
                         std::map<std::string, std::string> environment)
    : environment_(environment), child_([&] {
        std::vector<std::string> argv{host, "show", "--trace"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
      }(), environment), events_(std::make_unique<TraceEvents>(child_.output())) {
  const Json window = waitForEvent("window");
  if (const Json* id = window.find("id"); id && id->integerValue()) window_ = std::to_string(*id->integerValue());
}

// The order matters: the child's end closes the pipe, which ends the reader's loop and lets the
// reset join its thread.
ShownWidget::~ShownWidget() {
  child_.terminate();
  child_.waitFor(std::chrono::seconds(10));
  events_.reset();
}

void ShownWidget::capture(const std::string& path) {
  const Ran ran = runProgram({"import", "-window", window_, "png:" + path}, environment_);
  // ASSERT_EQ leaves this method alone; the calling test goes on, marked as failed.
  ASSERT_EQ(ran.status, 0) << "import -window " << window_ << " failed";
}

int ShownWidget::xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, environment_).status;
}

std::optional<int> ShownWidget::waitForExit(std::chrono::milliseconds timeout) { return child_.waitFor(timeout); }

Picture::Picture(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
Picture::~Picture() { cairo_surface_destroy(surface); }
int Picture::width() const { return cairo_image_surface_get_width(surface); }
int Picture::height() const { return cairo_image_surface_get_height(surface); }
std::uint32_t Picture::at(int x, int y) const {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) *
                                                           cairo_image_surface_get_stride(surface))[x];
}

PixelDifference difference(const Picture& window, const Picture& reference, int tolerance) {
  PixelDifference out;
  // Unequal sizes give a result of all zeros, so `compared` tells such a pair from a match.
  if (window.width() != reference.width() || window.height() != reference.height()) return out;
  double total = 0;
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const std::uint32_t r = reference.at(x, y);
      if ((r >> 24) != 0xFF) continue;
      const std::uint32_t w = window.at(x, y);
      int largest = 0;
      // Blue, green and red are compared, not the window's alpha. Channels off by 0, 4 and 1 add 5
      // to the total and give a largest of 4, which a tolerance of 1 counts as beyond.
      for (int shift : {0, 8, 16}) {
        const int d = std::abs(static_cast<int>((w >> shift) & 0xFF) - static_cast<int>((r >> shift) & 0xFF));
        total += d;
        largest = std::max(largest, d);
      }
      ++out.compared;
      if (largest > tolerance) ++out.beyond;
      out.largest = std::max(out.largest, largest);
    }
  }
  if (out.compared > 0) out.meanChannel = total / (3.0 * static_cast<double>(out.compared));
  return out;
}

void shrinkPng(const Picture& picture, int factor, const std::string& path) {
  const int width = picture.width() / factor;
  const int height = picture.height() / factor;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  unsigned char* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t sums[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < factor; ++dy) {
        for (int dx = 0; dx < factor; ++dx) {
          const std::uint32_t p = picture.at(x * factor + dx, y * factor + dy);
          for (int c = 0; c < 4; ++c) sums[c] += (p >> (8 * c)) & 0xFF;
        }
      }
      std::uint32_t value = 0;
      const std::uint32_t n = static_cast<std::uint32_t>(factor * factor);
      // Adding n / 2 rounds to the nearest value: with factor 2, a channel sum of 43 gives (43 +
      // 2) / 4 = 11.
      for (int c = 0; c < 4; ++c) value |= ((sums[c] + n / 2) / n) << (8 * c);
      row[x] = value;
    }
  }
  // cairo has to be told that the pixels were written directly, behind its drawing calls.
  cairo_surface_mark_dirty(out);
  cairo_surface_write_to_png(out, path.c_str());
  cairo_surface_destroy(out);
}

}  // namespace stowpad::widget::testing
