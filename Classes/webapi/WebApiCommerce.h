// Request functions of the service's paid and account endpoints: the
// TrueHeart call games, the balance query, products and orders of every
// payment way, banner ads and game notices, the device registration, the
// number display with its code checks, the user status and registration by
// verification code.
//
// The *Url functions only sign and build the address (the caller sends it);
// the others block, so call them on worker threads. Empty required inputs
// return at once without a request.
#pragma once

#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/RequestFields.h"

#include "platform/foundation/UserHandle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// --- TrueHeart and gold TrueHeart
std::string fetchTrueHeartInitXml();
// [timeVal, zorbitVal, yellowVal, userZorbitVal, tips 1-4], or nullopt when
// there is no reply or any of the first three is empty.
std::optional<std::vector<std::string>> fetchTrueHeartCost();
// fields: usercity, city, sex, pattern, times, netString, sceneID.
std::string startTrueHeart(const RequestFields& fields);
// As startTrueHeart, and role.
std::string startGoldTrueHeart(const RequestFields& fields);
// fields: username, type, buddy, from; signed over the own account.
std::string requestAdventure(const RequestFields& fields);
// fields: buddy, action, score.
std::string buildTrueHeartAppraiseUrl(const RequestFields& fields);
std::string buildGoldAppraiseUrl(const RequestFields& fields);
std::optional<std::string> payTrueHeartCurrency(const std::string& peer);
std::optional<std::string> endTrueHeart();
// The quit's signed address, for the account signed in now.
std::string endTrueHeartUrl();
std::optional<std::string> fetchGoldTrueHeartInit();

// --- balance
std::string buildCountQueryUrl();

// --- payments (HTTPS)
// Payment orders, card and points payments and receipts go only to an
// https payment host; with any other, nothing is sent (no reply, or the
// reply record as the caller set it).
std::optional<std::string> requestAlipayOrder(const std::string& productId);
std::optional<std::string> requestUnionPayOrder(const std::string& productId);
std::optional<std::string> requestWeChatPayOrder(const std::string& productId);
std::optional<ConditionalReply> fetchProductListIfModified(const std::string& lastModified, const std::string& payModes);
std::optional<std::string> fetchAllProducts();
std::optional<std::string> fetchProductDetail(const std::string& productId);
std::optional<ConditionalReply> fetchGoldProductList(const std::string& lastModified, const std::string& payModes);
// Card type "3" travels as "SZX", "4" as "UNICOM".
void payWithPhoneCard(const std::string& productId, const std::string& cardNumber, const std::string& cardPassword,
    const std::string& cardType, const std::string& command, return_val& reply);
std::optional<ConditionalReply> fetchPhoneCardPage(const std::string& lastModified, const std::string& page,
    const std::string& cardType, const std::string& productId);
std::optional<ConditionalReply> fetchPrivilegeCategories(const std::string& lastModified);
std::optional<ConditionalReply> fetchPrivilegeProducts(const std::string& lastModified, const std::string& categoryId);
void payWithPoints(const std::string& productId, return_val& reply);
void verifyAppStoreReceipt(const std::string& receipt, return_val& reply, const std::string& orderId);
std::string phoneCardPayType(const std::string& cardType);
// The signed address of the user's coupons and red packets page.
std::string buildCouponPageUrl();

// --- ads, game notices, device registration
std::optional<ConditionalReply> fetchBannerAds(int position, const std::string& lastModified);
std::optional<std::string> fetchGameUpdateTime(const std::string& lastTime);
void uploadOpenId(return_val& reply);

// --- number display and user status
void queryNumberDisplayStatus(return_val& reply);
void requestVoiceVerifyCode(return_val& reply);
void verifyNumberDisplayCode(const std::string& code, return_val& reply);
// False when the service did not answer (no reply, a time-out, a page
// without its result code): "<retVal>" 0 switched, 300 not a right of the
// account, any other refused.
bool setNumberDisplay(bool show, return_val& reply);
std::optional<std::string> fetchUserStatus();

// --- registration by verification code: the "<retVal>" number (500 when
// missing) and the message in message.
int requestRegisterCode(const std::string& number, std::string& message, const std::string& type);
int verifyRegisterCode(const std::string& number, std::string& message, const std::string& code);

}
