#include "HttpStub.h"

// A self-signed certificate for 127.0.0.1 (valid 2000-2099) and its key,
// made for the loopback stub alone. Tests that talk TLS to the stub trust it
// with HttpStub::trustTestCertificate(); nothing else ever uses it.
namespace testsupport {

extern const char *const kStubCertificatePem =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDRjCCAi6gAwIBAgIBATANBgkqhkiG9w0BAQsFADAyMRIwEAYDVQQDDAkxMjcu\n"
    "MC4wLjExHDAaBgNVBAoME01vcnZhU2hvdyB0ZXN0IHN0dWIwIBcNMDAwMTAxMDAw\n"
    "MDAwWhgPMjA5OTEyMzEyMzU5NTlaMDIxEjAQBgNVBAMMCTEyNy4wLjAuMTEcMBoG\n"
    "A1UECgwTTW9ydmFTaG93IHRlc3Qgc3R1YjCCASIwDQYJKoZIhvcNAQEBBQADggEP\n"
    "ADCCAQoCggEBAJ9kzhxPX/QRoaeN9dDXrBHqnCG5DCyTTFuW3RvdWoonFEthgiXW\n"
    "Z542TmrfHYD1Eadkfx19yWXvzJHvIItMtvxYnbi0L7nFJWqorU/zvu7Ho7SuG+yU\n"
    "5EMFvvWmcoyOPghxcCmNs63JteIf8gp4puOs4Nl47fFBvCQRz31HtqztimsoRU7R\n"
    "cK2O5zT6D4gZWdTEecHfr/IO/45oi+gMP6QwVZlhw67bNchtcRAlH2TKVsY8xEIV\n"
    "afgq+ALnzZmXSeg9cVyRAX0Pj97TMsFH6Zt9A+2F6PHfmpafYLGZwXb7YKCeugf8\n"
    "1bQHwMZsZv7bt0jex22gFhodj29Ai462F7ECAwEAAaNlMGMwDwYDVR0TAQH/BAUw\n"
    "AwEB/zAPBgNVHREECDAGhwR/AAABMAsGA1UdDwQEAwICpDATBgNVHSUEDDAKBggr\n"
    "BgEFBQcDATAdBgNVHQ4EFgQUdXG+qm4X2mVipOf6hLrYilhUB0gwDQYJKoZIhvcN\n"
    "AQELBQADggEBAEtGOSQHsnIsFdP+BH3uyazMGWFzhoOFhBOec7hUvnhR5DDAaErb\n"
    "gDTmrfxzvQe137D0MsTDO9062TpxmqiSc2Xp2JRncDON+gkCHTeX0vFxAq0MyPzN\n"
    "4E6txEU7fg5KM2Bi7DPwf09ZZgsBbFUPlUfsVO/xLihNrKbF1auRTE98ax8JJ0IR\n"
    "GpxqCJ1/zixU0/cGYWTuCqwdzOuGGLHUA+lojwoYMydTGZGQ4m/eRGhFqxZeju1h\n"
    "ie4FndoiU7MP1ARwjvqFI9Zj2zTOBQu2ZyArOsWmudynfew7RKqgQlApX1/qfgZ3\n"
    "QlhAFxLpMu3QNNlz4xnJqH5oZWe2X0fOEuQ=\n"
    "-----END CERTIFICATE-----\n"
    ;

extern const char *const kStubPrivateKeyPem =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIEpAIBAAKCAQEAn2TOHE9f9BGhp4310NesEeqcIbkMLJNMW5bdG91aiicUS2GC\n"
    "JdZnnjZOat8dgPURp2R/HX3JZe/Mke8gi0y2/FiduLQvucUlaqitT/O+7sejtK4b\n"
    "7JTkQwW+9aZyjI4+CHFwKY2zrcm14h/yCnim46zg2Xjt8UG8JBHPfUe2rO2KayhF\n"
    "TtFwrY7nNPoPiBlZ1MR5wd+v8g7/jmiL6Aw/pDBVmWHDrts1yG1xECUfZMpWxjzE\n"
    "QhVp+Cr4AufNmZdJ6D1xXJEBfQ+P3tMywUfpm30D7YXo8d+alp9gsZnBdvtgoJ66\n"
    "B/zVtAfAxmxm/tu3SN7HbaAWGh2Pb0CLjrYXsQIDAQABAoIBAAZOVIhX8b0WwVFJ\n"
    "0LTJwuSFZmvVSyMh0409ksNBFALfy4H1H6h70FG48WFcG59AGCn/VAybLv+N4nHl\n"
    "FsxlX/QWlOyAu3EjQ15SLKN7amgTuk6CA2KOHEQ/Cv2jZMgvsfT/Tj958XwnB7+P\n"
    "FueIEQaJpBkn0MEWV3lKrO2WdlvmbMf3jZd7s4tECCwHCQLnkGrJNLPZ1tyiGfVH\n"
    "ehqbp1tG5mOHp75e0YtDbd6xsuAThtepZ8fuEofC5awOaggikL45+2vHIpxmVCN6\n"
    "lRVCVMMeI8Rzj4tcMxWLrggywSI4Yqn+o2b53M1Q7YX3k2KMLcO9egHXOE4osil3\n"
    "52eGXekCgYEAzcD6raA9wa0NRV3FPRlAlTxwW7C8HOf5YRleCLbAbyxeqZhrDFmD\n"
    "OpGj1kW+Z/JocQiNTjvCwzIjb4+lF18BBUlgLLcWpb4/Yf3M7zTI1cvlDqzkc/9W\n"
    "7SNgdEjHJrgymfXvPtE1PS5GwzZ3gA7QGsctgLXn24WaoNvGjx7YRukCgYEAxlGO\n"
    "DAV7/y2jKb99SjRv+Eb1ZPlNd2vA8+MoaoZoyMcUAGNhys98RElXDfDZBT9rhRGZ\n"
    "JwtktisBeLLFkpfIksgnkowr51Ml+fR8haSe937SRLeWLkw7O8LXbL6UMhi54vyf\n"
    "UtYf5j4OvnCR0tIOc7ubD6IYQlfBl9EZ9DMZ3YkCgYBuJkrNWsTVA5zgLtQh4nv1\n"
    "qPaJz7LVUsbp2ZfC2HtqyPkgmA1u/hjH6SIp2wqVQWvyX16urEWXFCduWRtLyLuW\n"
    "JfML3TSNpKzv+9yTjtGZy18kHSDsjJzvtQm1FyUusFu+mq/rFDsJNtYBOg59ivCT\n"
    "9V+B0WB/4CWoyh+hjSTByQKBgQDEV7H+jN96gEBt8LumX8wLTpVdZsUfWnsp+tfk\n"
    "vzW2sgJHcB09obYyFTou/yidXXChyg6K7WjEQkeuq6+XttZJHAixuj0tRNDwavFt\n"
    "jtIjzld22RvCso5iWEDX1Mb74icHZ3yFkqD6Xq5SNTjqNDVCt5aJH75M0H1GRSsg\n"
    "7gbJoQKBgQDDs+/hkwS4vLuvPVIAqh5iEnwG3vqRq8Dxg1M3icyo7qF7LUgD0fBO\n"
    "pnjwL+IS7DtFpLK6P2AokqUjFv6wWb4AOuPNTbevYzgOUDQDSnfZgg4G8VuJgcko\n"
    "irKqfc/p0gA8jRyk7zMhImhw5sBne4MRW153grVgt1kKPxoW14D6rQ==\n"
    "-----END RSA PRIVATE KEY-----\n"
    ;

} // namespace testsupport
