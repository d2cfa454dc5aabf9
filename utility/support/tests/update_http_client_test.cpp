// The update HTTP client against the scripted server on loopback: the
// request as the server received it, and what each reply form gives: the
// header handed back, the content length, the status check, the body in
// the sink, the end of the connection, silence, and the observer's part.
#include <string>
#include <vector>

#include "platform/afx/application/file.h"
#include "platform/win32/sockets/winsock.h"
#include "utility/support/tests/update_fixture.h"
#include "utility/support/updates/update_http_client.h"

namespace {

// Records what the client tells it; answers stop at the beginning when
// `refuseBegin`, at the first report of body bytes when `stopAtData`, or
// after `stopAfter` reports.
class RecordingObserver : public TransferObserver {
 public:
  // Returning 0 asks the client to stop. The four numbers are recorded in call order, so a test
  // can compare the whole call as one string.
  BYTE OnBegin(uint32_t a, int32_t total, int32_t same, uint32_t b) override {
    events.push_back("begin " + std::to_string(a) + " " + std::to_string(total) + " " + std::to_string(same) + " " +
                     std::to_string(b));
    return refuseBegin ? 0 : 1;
  }
  BYTE OnProgress(uint32_t count) override {
    events.push_back("progress " + std::to_string(count));
    // Reports of 0 bytes do not stop here, so the stop falls on the first report that follows real
    // data.
    if (stopAtData && count > 0) return 0;
    // Counts down before comparing: 10 makes the tenth report answer 0, while the default -1 moves
    // away from 0 and so sets no limit.
    return --stopAfter != 0;
  }
  BYTE OnEnd(BYTE complete) override {
    events.push_back("end " + std::to_string(complete));
    return 1;
  }
  std::vector<std::string> events;
  int stopAfter = -1;
  bool refuseBegin = false;
  bool stopAtData = false;
};

class UpdateHttpClientTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    WSADATA data;
    // Winsock has to be started before the client makes its first socket call; TearDown pairs this
    // with WSACleanup.
    WSAStartup(MAKEWORD(1, 1), &data);
  }
  void TearDown() override {
    WSACleanup();
    UpdateTest::TearDown();
  }

  // One request against a server that plays `reply`; the exception's name
  // or "ok".
  struct Outcome {
    std::string result;
    uint32_t count = 0;
    // Starts at a value no test expects, so a length the client never wrote differs from the -1 it
    // gives for a missing one.
    int32_t length = -2;
    std::string header;
    std::string status;
  };
  Outcome Run(const std::vector<std::string>& reply, CFile* sink, TransferObserver* observer,
              uint32_t headerSize = 1024) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns an Outcome.
    EXPECT_TRUE(StartServer({Steps(reply)}));
    Outcome outcome;
    // The byte behind the stated size is a guard: a client that writes one byte too many replaces
    // its '#'.
    std::vector<char> header(headerSize + 1, '#');
    try {
      UpdateHttpClient client;
      client.Connect("127.0.0.1", static_cast<uint16_t>(ServerPort()));
      // When Request throws, count keeps its 0, but the header and length come back through
      // pointers and hold whatever was written before the failure.
      outcome.count = client.Request("127.0.0.1", "autoupdate/?PID=0xFFFB&INFO=", sink, header.data(), headerSize,
                                     &outcome.length, 80, observer);
      outcome.result = "ok";
    } catch (const HTTP_RequestFailure& failure) {
      outcome.result = "HTTP_RequestFailure";
      outcome.status = failure.StatusLine();
    } catch (const HTTP_Timeout&) {
      outcome.result = "HTTP_Timeout";
    } catch (const HTTP_SocketException& failure) {
      outcome.result = "HTTP_SocketException " + std::to_string(failure.Error());
    }
    // Assigned with an explicit size, so zero bytes and the guard byte stay in the string.
    outcome.header.assign(header.data(), headerSize + 1);
    return outcome;
  }
};

TEST_F(UpdateHttpClientTest, SendsOneLineInAbsoluteFormAndReadsTheReplyHeader) {
  struct Case {
    const char* what;
    std::vector<std::string> reply;
    const char* result;
    int32_t length;
    const char* status;
  };
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  // The expected length is -1 even where the request fails, so the client must set it before it
  // reports the failure. The status is filled only for HTTP_RequestFailure and keeps the carriage
  // return of its line.
  const Case cases[] = {
      {"a length after a blank", {Send(ok + "content-LENGTH: 1234\r\n\r\n")}, "ok", 1234, ""},
      {"no blank after the colon", {Send(ok + "Content-Length:77\r\n\r\n")}, "ok", 0, ""},
      {"no length", {Send(ok + "Server: x\r\n\r\n")}, "ok", -1, ""},
      {"404 carries its status line", {Send("HTTP/1.0 404 Not Found\r\n\r\n")}, "HTTP_RequestFailure", -1,
       "HTTP/1.0 404 Not Found\r"},
      {"bare line feeds never end the header", {Send("HTTP/1.0 200 OK\nContent-Length: 5\n\n")},
       "HTTP_RequestFailure", -1, ""},
      {"closed before a reply", {}, "HTTP_RequestFailure", -1, ""},
      {"silence: four waits", {Stall()}, "HTTP_Timeout", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a sink the client sends HEAD and reads no body, hence the count of 0 in each case.
    const Outcome outcome = Run(c.reply, nullptr, nullptr);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.length, c.length);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.count, 0u);
    const std::vector<std::string> requests = Requests();
    // One connection per case, the silent one included: the repeated waits must not send the
    // request again. ASSERT also protects the index below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "HEAD http://127.0.0.1/autoupdate/?PID=0xFFFB&INFO= HTTP/1.0\n\n");
  }
  // The header as it came, zero-filled behind; one longer than the buffer
  // cut to it without a terminating zero.
  const std::string reply = "HTTP/1.0 200 OK\r\nupdatecode: here it is\r\n\r\n";
  Outcome outcome = Run({Send(reply + "body")}, nullptr, nullptr);
  EXPECT_EQ(outcome.header.substr(0, reply.size()), reply);
  // The reply header is 43 bytes, so 981 zeros must follow it; the word body sent behind it must
  // not show up in the buffer.
  EXPECT_EQ(outcome.header.substr(reply.size(), 1024 - reply.size()), std::string(1024 - reply.size(), '\0'));
  outcome = Run({Send(reply)}, nullptr, nullptr, 10);
  // With room for 10 bytes the buffer holds "HTTP/1.0 2", and the guard byte behind it is
  // untouched.
  EXPECT_EQ(outcome.header, reply.substr(0, 10) + "#");
  // A header without end is refused past 16 KiB.
  outcome = Run({Send(ok + std::string(20000, 'x')), Stall()}, nullptr, nullptr);
  EXPECT_EQ(outcome.result, "HTTP_RequestFailure");
}

TEST_F(UpdateHttpClientTest, StreamsTheBodyAndTellsTheObserver) {
  std::string body;
  // The changing letters make a lost, repeated or swapped piece of the body visible in the
  // comparisons below.
  for (int i = 0; i < 1300; ++i) body += static_cast<char>('a' + i % 26);
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 1300\r\n\r\n";
  {
    SCOPED_TRACE("a whole body, to the end of the connection");
    CMemFile sink;
    RecordingObserver observer;
    const Outcome outcome = Run({Send(header + body)}, &sink, &observer);
    EXPECT_EQ(outcome.result, "ok");
    EXPECT_EQ(outcome.count, 1300u);
    EXPECT_EQ(std::string(sink.Bytes().begin(), sink.Bytes().end()), body);
    // Passing a sink is what turns the request from HEAD into GET.
    EXPECT_EQ(Requests().at(0), "GET http://127.0.0.1/autoupdate/?PID=0xFFFB&INFO= HTTP/1.0\n\n");
    // At least a begin, a progress and an end are needed before the last two events can be
    // indexed.
    ASSERT_GE(observer.events.size(), 3u);
    EXPECT_EQ(observer.events.front(), "begin 0 1300 1300 0");
    // Progress carries the running total, not the size of the last chunk, so the final report
    // equals the whole body.
    EXPECT_EQ(observer.events[observer.events.size() - 2], "progress 1300");
    EXPECT_EQ(observer.events.back(), "end 1");
  }
  {
    SCOPED_TRACE("a HEAD with an observer: no end");
    RecordingObserver observer;
    const Outcome outcome = Run({Send(header + body)}, nullptr, &observer);
    EXPECT_EQ(outcome.result, "ok");
    EXPECT_EQ(observer.events, (std::vector<std::string>{"begin 0 1300 1300 0"}));
  }
  {
    SCOPED_TRACE("the connection ends before the announced length: the body so far");
    CMemFile sink;
    // 700 of the 1300 announced bytes arrive. The close still counts as success, so a caller has
    // to compare count with length to notice a short body.
    const Outcome outcome = Run({Send(header + body.substr(0, 700))}, &sink, nullptr);
    EXPECT_EQ(outcome.result, "ok");
    EXPECT_EQ(outcome.count, 700u);
    EXPECT_EQ(std::string(sink.Bytes().begin(), sink.Bytes().end()), body.substr(0, 700));
  }
  {
    SCOPED_TRACE("the observer stops at the beginning: nothing read, no end");
    CMemFile sink;
    RecordingObserver observer;
    observer.refuseBegin = true;
    const Outcome outcome = Run({Send(header + body)}, &sink, &observer);
    // A refusal is no error: the request returns normally, and only the count of 0 and the empty
    // sink show it.
    EXPECT_EQ(outcome.result, "ok");
    EXPECT_EQ(outcome.count, 0u);
    EXPECT_TRUE(sink.Bytes().empty());
    EXPECT_EQ(observer.events, (std::vector<std::string>{"begin 0 1300 1300 0"}));
  }
  {
    SCOPED_TRACE("the observer stops after a chunk: the count so far, no end");
    CMemFile sink;
    RecordingObserver observer;
    observer.stopAtData = true;
    const Outcome outcome = Run({Send(header + body)}, &sink, &observer);
    EXPECT_EQ(outcome.result, "ok");
    EXPECT_GT(outcome.count, 0u);
    // Holds only while the client reports before it has taken in all 1300 bytes, that is, while it
    // reads in smaller chunks.
    EXPECT_LT(outcome.count, 1300u);
    // The bytes counted by the report that was answered with 0 are already in the sink.
    EXPECT_EQ(std::string(sink.Bytes().begin(), sink.Bytes().end()), body.substr(0, outcome.count));
    ASSERT_FALSE(observer.events.empty());
    EXPECT_EQ(observer.events.back(), "progress " + std::to_string(outcome.count));
  }
  {
    SCOPED_TRACE("the observer decides while the server is silent");
    CMemFile sink;
    RecordingObserver observer;
    // Leaves room for several reports after the 600 bytes have arrived. The expected outcome is
    // HTTP_Timeout with no end event, unlike the ok of a stop right after a chunk.
    observer.stopAfter = 10;
    const Outcome outcome = Run({Send(header + body.substr(0, 600)), Stall()}, &sink, &observer);
    EXPECT_EQ(outcome.result, "HTTP_Timeout");
    ASSERT_GE(observer.events.size(), 3u);
    EXPECT_EQ(observer.events.back(), "progress 600");
  }
  {
    SCOPED_TRACE("nothing listens");
    UpdateHttpClient client;
    StopServer();
    // StopServer leaves the port number in place and waits for the process to end, so this is the
    // port of the last server with nobody listening on it.
    const int port = ServerPort();
    try {
      client.Connect("127.0.0.1", static_cast<uint16_t>(port));
      ADD_FAILURE() << "connected";
    } catch (const HTTP_SocketException& failure) {
      EXPECT_EQ(failure.Error(), 10061u);  // WSAECONNREFUSED
    }
  }
}

}  // namespace
