// A stand-in for llama.cpp's llama-server in the OCR AI tests: no model, only the HTTP surface
// zyvocr uses, on 127.0.0.1 and the port it is given. It records its arguments, environment and
// every chat request in files the test names, and behaves as FAKE_LLAMA_MODE asks:
//   serve (default)   health answers 503 FAKE_LLAMA_HEALTH_503 times, then 200; chat answers
//                     FAKE_LLAMA_REPLY (default "Text of page <n>") after checking the request
//   exit              writes two log lines and exits 3 at once; exit-silent exits 3 without a word
//   never-ready       health always 503
//   ignore-term       serves, and ignores SIGTERM
//   grandchild        a grandchild serves while this process idles without the socket
//   status-500        chat answers 500 with FAKE_LLAMA_REPLY; status-500-binary with bytes that are not UTF-8
//   raw               chat answers FAKE_LLAMA_REPLY as the whole body (for odd reply shapes)
// With FAKE_LLAMA_IMAGES set, the image of the n-th chat request is kept there as "<n>.png".
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string env(const char* name, const std::string& fallback = {}) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : fallback;
}

std::string argumentAfter(const std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return {};
}

std::string decodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const auto index = alphabet.find(c);
    if (index == std::string::npos) return {};
    value = (value << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

void recordStart(const std::vector<std::string>& args) {
  const std::string path = env("FAKE_LLAMA_RECORD");
  if (path.empty()) return;
  nlohmann::json environment = nlohmann::json::object();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto eq = text.find('=');
    if (eq != std::string::npos) environment[text.substr(0, eq)] = text.substr(eq + 1);
  }
  char cwd[4096] = {};
  const std::string folder = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
  // Written whole under another name first: a test that sees the file may read it at once.
  const std::string part = path + ".part";
  std::ofstream(part) << nlohmann::json{{"argv", args}, {"env", environment}, {"cwd", folder}, {"pid", getpid()}}.dump()
                      << '\n';
  std::rename(part.c_str(), path.c_str());
}

// Checks a chat request as zyvocr must send it; the description of the first fault, or "".
std::string requestFault(const nlohmann::json& body, const std::string& alias) {
  if (body.value("model", "") != alias) return "model is not the alias";
  if (body.value("stream", true) != false) return "stream is not false";
  const auto& content = body.at("messages").at(0).at("content");
  if (body.at("messages").at(0).value("role", "") != "user") return "role is not user";
  const std::string url = content.at(0).at("image_url").at("url").get<std::string>();
  const std::string prefix = "data:image/png;base64,";
  if (url.rfind(prefix, 0) != 0) return "image is not a PNG data URL";
  if (decodeBase64(url.substr(prefix.size())).rfind("\x89PNG\r\n\x1a\n", 0) != 0) return "image bytes are not PNG";
  return "";
}

void serve(const std::vector<std::string>& args, const std::string& mode) {
  const std::string alias = argumentAfter(args, "--alias");
  const int port = std::atoi(argumentAfter(args, "--port").c_str());
  int unhealthy = mode == "never-ready" ? 1 << 30 : std::atoi(env("FAKE_LLAMA_HEALTH_503", "0").c_str());
  int requests = 0;
  std::mutex lock;
  httplib::Server server;
  server.Get("/health", [&](const httplib::Request&, httplib::Response& response) {
    const std::lock_guard guard(lock);
    if (unhealthy > 0) {
      --unhealthy;
      std::fprintf(stderr, "load_tensors: loading model (%d)\n", unhealthy);
      response.status = 503;
      response.set_content(R"({"error":{"code":503,"message":"Loading model"}})", "application/json");
      return;
    }
    response.set_content(R"({"status":"ok"})", "application/json");
  });
  server.Post("/v1/chat/completions", [&](const httplib::Request& request, httplib::Response& response) {
    const std::lock_guard guard(lock);
    ++requests;
    nlohmann::json body;
    std::string fault;
    try {
      body = nlohmann::json::parse(request.body);
      fault = requestFault(body, alias);
    } catch (const std::exception& error) {
      fault = error.what();
    }
    if (const std::string log = env("FAKE_LLAMA_REQUESTS"); !log.empty()) {
      nlohmann::json record{{"fault", fault}};
      if (fault.empty()) {
        const auto& content = body["messages"][0]["content"];
        record["parts"] = content.size();
        record["imageBytes"] = decodeBase64(content[0]["image_url"]["url"].get<std::string>().substr(22)).size();
        if (content.size() > 1) record["prompt"] = content[1]["text"];
        for (const char* key : {"max_tokens", "temperature", "top_k", "top_p", "repeat_last_n", "repeat_penalty"}) {
          record[key] = body[key];
        }
      }
      std::ofstream(log, std::ios::app) << record.dump() << '\n';
    }
    if (const std::string folder = env("FAKE_LLAMA_IMAGES"); !folder.empty() && fault.empty()) {
      const std::string url = body["messages"][0]["content"][0]["image_url"]["url"].get<std::string>();
      std::ofstream(folder + "/" + std::to_string(requests) + ".png", std::ios::binary) << decodeBase64(url.substr(22));
    }
    if (!fault.empty()) {
      response.status = 400;
      response.set_content(fault, "text/plain");
      return;
    }
    const std::string reply = env("FAKE_LLAMA_REPLY", "Text of page " + std::to_string(requests));
    if (mode == "status-500") {
      response.status = 500;
      response.set_content(reply, "text/plain");
    } else if (mode == "status-500-binary") {
      response.status = 500;
      response.set_content(std::string("\xff\xfe bad", 6), "application/octet-stream");
    } else if (mode == "raw") {
      response.set_content(reply, "application/json");
    } else {
      const nlohmann::json answer{{"choices", {{{"message", {{"role", "assistant"}, {"content", reply}}}}}}};
      response.set_content(answer.dump(), "application/json");
    }
  });
  std::fprintf(stderr, "main: server is listening on http://127.0.0.1:%d\n", port);
  if (!server.listen("127.0.0.1", port)) {
    std::fprintf(stderr, "main: could not bind 127.0.0.1:%d\n", port);
    std::exit(4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  recordStart(args);
  const std::string mode = env("FAKE_LLAMA_MODE", "serve");
  if (mode == "exit-silent") return 3;
  std::fprintf(stderr, "build: fake llama-server\nsystem_info: n_threads = %s\n", argumentAfter(args, "--threads").c_str());
  if (mode == "exit") {
    std::fprintf(stderr, "llama_model_load: error loading model\nmain: exiting due to model loading error\n");
    return 3;
  }
  if (mode == "ignore-term") std::signal(SIGTERM, SIG_IGN);
  if (mode == "grandchild") {
    if (fork() == 0) {
      serve(args, "serve");
      return 0;
    }
    for (;;) pause();
  }
  serve(args, mode);
  return 0;
}
