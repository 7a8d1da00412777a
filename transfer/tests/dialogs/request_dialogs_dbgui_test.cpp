// The request dialogs over the transfer server's request object, and the
// library's own stand-in of that object.

#include <gtest/gtest.h>

#include "transfer/PellionRequest.h"
#include "transfer/tests/support/PellionFake.h"

extern "C" std::int32_t TransferRegisterServer();

namespace transfer {
namespace {

namespace au = platform::automation;
using transfer_test::RecordingRequest;

TEST(RequestDialogs, StandInRefusesEveryRequest) {
  ASSERT_EQ(TransferRegisterServer(), au::S_OK);
  au::ComPtr<au::IDispatch> request = pellion::Create();
  ASSERT_TRUE(request);
  EXPECT_EQ(pellion::Put(request.Get(), pellion::Dispid::DataPath, au::Variant("/data")), au::S_OK);
  EXPECT_EQ(pellion::Get(request.Get(), pellion::Dispid::DataPath).ToString(), "/data");
  EXPECT_EQ(pellion::Call(request.Get(), pellion::Dispid::AddToQueue), 1);
  EXPECT_EQ(pellion::Get(request.Get(), pellion::Dispid::ErrorText).ToString(), pellion::kNotInstalledText);

  RecordingRequest::Use();
  RecordingRequest::answers[pellion::Dispid::QueueStatus] = au::Variant(std::int16_t{2});
  request = pellion::Create();
  ASSERT_TRUE(request);
  pellion::Put(request.Get(), pellion::Dispid::CustomerID, au::Variant("XY"));
  EXPECT_EQ(pellion::Get(request.Get(), pellion::Dispid::CustomerID).ToString(), "XY");
  EXPECT_EQ(pellion::Get(request.Get(), pellion::Dispid::QueueStatus).ToInt32(), 2);
  EXPECT_EQ(pellion::Call(request.Get(), pellion::Dispid::AddToQueue), 0);
  EXPECT_EQ(RecordingRequest::log, (std::vector<std::string>{"put 3=XY", "get 3", "get 8", "call 16"}));
  RecordingRequest::Drop();
  EXPECT_FALSE(pellion::Create());
}

}  // namespace
}  // namespace transfer
