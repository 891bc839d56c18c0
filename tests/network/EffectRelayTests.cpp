// An effect played for everybody on the host's own client reaches a joined client through the
// host's relay, with the same place and parameters; records of the host's own kinds that a client
// sends are not passed on.
#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "core/task/ThreadContext.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "support/LogCapture.h"
#include "support/LoopbackHost.h"
#include "support/NetworkFakes.h"

#include <json/reader.h>

#include <gtest/gtest.h>

namespace effect_relay_tests {

namespace {

constexpr uint64_t kHost = 10, kHostsClient = 20, kJoined = 30;

Json::Value effectSet() {
  Json::Value value;
  Json::Reader().parse(R"({"Paint - Splash": {"parameterList": {"colour": [1, 1, 1, 1], "size": 1},
                                              "effectList": [{"type": "cameraShake", "duration": 1}]}})",
                       value);
  return value;
}

// What a machine plays once a frame: the instances its effect manager started.
std::vector<std::shared_ptr<EffectInstance>> started(EffectManager& effects) {
  ThreadContextScope context(ThreadContext::PreRend);
  effects.updateInstances(0.025f);
  effects.update();
  return effects.getLiveInstances();
}

TEST(EffectRelay, AnEffectPlayedOnTheHostPlaysOnAJoinedClientWithTheSameParameters) {
  LogCapture log{LogCapture::Asserts::Apart};
  LoopbackHost host(kHost);
  host.start();
  host.connectClient(kHostsClient);
  host.connectClient(kJoined);
  host.drain(kHostsClient);
  host.drain(kJoined);

  const Vec3 position(4, 5, 6), velocity(0, 0, 2), scale(2, 2, 2);
  const Quat rotation = glm::angleAxis(1.0f, glm::normalize(Vec3(1, 1, 0)));
  const ParamList parameters{{nameHash("colour"), ParamValue::makeColor(Vec4(0.2f, 0.4f, 0.6f, 1.0f))},
                             {nameHash("size"), ParamValue::makeFloat(3.5f)},
                             {nameHash("label"), ParamValue::makeString("a label longer than sixteen")}};
  std::vector<uint8_t> vecToHost;
  {
    // The host's own client plays it and sees it once, through its own receive stream.
    MessageManager messages;
    messages.setServerUser(kHost);
    g_rigworkMessageManager = &messages;
    EffectManager effects;
    effects.readEffectSet(effectSet(), "effects.json", false, 0);
    effects.playEffectNetworked(nameHash("Paint - Splash"), 7, parameters, position, velocity, rotation,
                                scale);
    RecordingSend send;
    messages.writeClientMessages(send);
    for (const SentMessage& sent : send.take())
      if (!sent.bytes.empty() && sent.bytes[0] == MessageManager::kRelayClientToServerId)
        vecToHost = sent.bytes;
    {
      // The game instance dispatches the frame's records in its update, on the main thread.
      ThreadContextScope context(ThreadContext::PreRend);
      messages.dispatch(messages.getLocalStream());
    }
    EXPECT_EQ(started(effects).size(), 1u);
    g_rigworkMessageManager = nullptr;
  }
  ASSERT_FALSE(vecToHost.empty()) << "the record goes to the host as message 56";
  host.send(kHostsClient, vecToHost);
  EXPECT_TRUE(host.drain(kHostsClient).empty()) << "the sender is not sent its own record";
  const std::vector<std::vector<uint8_t>> vecArrived = host.drain(kJoined);
  ASSERT_EQ(vecArrived.size(), 1u);
  ASSERT_EQ(vecArrived[0][0], MessageManager::kMessageId);

  // The joined client.
  MessageManager messages;
  g_rigworkMessageManager = &messages;
  EffectManager effects;
  effects.readEffectSet(effectSet(), "effects.json", false, 0);
  BitStream stream(vecArrived[0].data(), uint32_t(vecArrived[0].size()), false);
  uint8_t uId = 0;
  stream.Read(uId);
  {
    ThreadContextScope context(ThreadContext::PreRend);
    messages.dispatch(stream);
  }
  const std::vector<std::shared_ptr<EffectInstance>> vecStarted = started(effects);
  ASSERT_EQ(vecStarted.size(), 1u);
  const EffectInstance& instance = *vecStarted[0];
  EXPECT_EQ(instance.getNameHash(), nameHash("Paint - Splash"));
  EXPECT_EQ(instance.getWorldId(), 7);
  EXPECT_NEAR(glm::length(instance.getPosition() - (position + velocity * 0.025f)), 0.0f, 1e-5f);
  EXPECT_EQ(instance.getScale(), scale);
  EXPECT_NEAR(std::fabs(glm::dot(instance.getRotation(), rotation)), 1.0f, 1e-6f);
  for (const auto& [uHash, value] : parameters) {
    ASSERT_TRUE(instance.getParameters().count(uHash));
    EXPECT_TRUE(instance.getParameters().at(uHash).equals(value));
  }
  g_rigworkMessageManager = nullptr;
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

// A client's message 55 or 56 with records of every kind: the others hear only the kinds a client
// may send (a client's forged alert or character event would read as the host's), the sender of 56
// does not hear its own, and the host's log names the sender.
TEST(EffectRelay, RecordsOfTheHostsKindsFromAClientAreNotPassedOn) {
  struct Case {
    uint8_t uMessage;
    std::vector<uint8_t> vecTypes;   // the records sent, each with one byte of payload
    std::vector<uint8_t> vecRelayed; // the records the joined client hears
    bool bSenderHears;
    bool bWarned;
  };
  const Case arrCases[] = {
      {MessageManager::kRelayClientToServerId,
       {MessageManager::Effect, MessageManager::Melee},
       {MessageManager::Effect, MessageManager::Melee},
       false,
       false},
      {MessageManager::kRelayClientToServerId,
       {MessageManager::Alert, MessageManager::Effect, MessageManager::CharacterEvent, 200},
       {MessageManager::Effect},
       false,
       true},
      {MessageManager::kMessageId,
       {MessageManager::Alert, MessageManager::Paint},
       {MessageManager::Paint},
       true,
       true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(int(c.uMessage));
    SCOPED_TRACE(c.vecTypes.size());
    LogCapture log{LogCapture::Asserts::Apart};
    LoopbackHost host(kHost);
    host.start();
    host.connectClient(kHostsClient);
    host.connectClient(kJoined);
    host.drain(kHostsClient);
    host.drain(kJoined);
    BitStream message;
    message.Write<uint8_t>(c.uMessage);
    for (uint8_t uType : c.vecTypes) {
      message.Write<uint8_t>(uType);
      message.Write<uint32_t>(8);
      message.Write<uint8_t>(uint8_t(uType + 1));
    }
    host.send(kHostsClient,
              std::vector<uint8_t>(message.GetData(), message.GetData() + message.GetNumberOfBytesUsed()));
    EXPECT_EQ(host.drain(kHostsClient).size(), c.bSenderHears ? 1u : 0u);
    const std::vector<std::vector<uint8_t>> vecArrived = host.drain(kJoined);
    ASSERT_EQ(vecArrived.size(), 1u);
    BitStream arrived(vecArrived[0].data(), uint32_t(vecArrived[0].size()), false);
    uint8_t uId = 0;
    ASSERT_TRUE(arrived.Read(uId));
    EXPECT_EQ(uId, MessageManager::kMessageId);
    std::vector<uint8_t> vecHeard;
    while (arrived.GetNumberOfUnreadBits() >= 8) {
      uint8_t uType = 0, uPayload = 0;
      uint32_t uBits = 0;
      ASSERT_TRUE(arrived.Read(uType));
      ASSERT_TRUE(arrived.Read(uBits));
      ASSERT_EQ(uBits, 8u);
      ASSERT_TRUE(arrived.Read(uPayload));
      EXPECT_EQ(uPayload, uint8_t(uType + 1)) << "the payload travels unchanged";
      vecHeard.push_back(uType);
    }
    EXPECT_EQ(vecHeard, c.vecRelayed);
    EXPECT_EQ(log.contains("Client " + std::to_string(kHostsClient) + " sent message"), c.bWarned)
        << log.all();
  }
}

} // namespace

} // namespace effect_relay_tests
