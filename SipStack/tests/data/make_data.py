#!/usr/bin/env python3
"""Writes the SIP test messages (corpus, torture shapes, fuzz seeds).

Messages are written here with "\n" line ends and turned into CR LF; a body's
Content-Length is computed unless the message states its own on purpose.
Run from this folder: python3 make_data.py
"""
import os

def crlf(text):
    return text.replace("\n", "\r\n").encode("utf-8")

def msg(head, body=b"", length=True):
    if isinstance(body, str):
        body = crlf(body)
    out = crlf(head)
    if length:
        out += b"Content-Length: %d\r\n" % len(body)
    return out + b"\r\n" + body

SDP = """v=0
o=door 2890844526 2890844526 IN IP4 192.0.2.20
s=-
c=IN IP4 192.0.2.20
t=0 0
m=audio 49170 RTP/AVP 0 8 101
a=rtpmap:0 PCMU/8000
a=rtpmap:8 PCMA/8000
a=rtpmap:101 telephone-event/8000
a=fmtp:101 0-15
a=sendrecv
m=video 51372 RTP/AVP 96
a=rtpmap:96 H264/90000
a=fmtp:96 profile-level-id=42e01f;packetization-mode=1
a=recvonly
"""

corpus = {
"invite_sdp.sip": msg("""INVITE sip:8001@192.0.2.10:5060 SIP/2.0
Via: SIP/2.0/UDP 192.0.2.20:5060;rport;branch=z9hG4bK776asdhds
Max-Forwards: 70
To: "Indoor 8001" <sip:8001@192.0.2.10>
From: "Door 1" <sip:9901@192.0.2.20>;tag=1928301774
Call-ID: a84b4c76e66710@192.0.2.20
CSeq: 314159 INVITE
Contact: <sip:9901@192.0.2.20:5060>
Allow: INVITE, ACK, CANCEL, BYE, OPTIONS, INFO, MESSAGE
Supported: replaces, timer
User-Agent: DoorStation/2.1 (build 77)
MaxRingingTime: 45
TransMode: 1
Content-Type: application/sdp
""", SDP),
"register_auth.sip": msg("""REGISTER sip:192.0.2.10 SIP/2.0
Via: SIP/2.0/UDP 192.0.2.30:5070;rport;branch=z9hG4bKnashds7
Max-Forwards: 70
To: <sip:8002@192.0.2.10>
From: <sip:8002@192.0.2.10>;tag=a73kszlfl
Call-ID: 1j9FpLxk3uxtm8tn@192.0.2.30
CSeq: 2 REGISTER
Contact: <sip:8002@192.0.2.30:5070>;expires=3600
Authorization: Digest username="8002", realm="VDP", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", uri="sip:192.0.2.10", response="6629fae49393a05397450978507c4ef1", algorithm=MD5
Expires: 3600
User-Agent: IndoorMonitor/1.0
"""),
"ok_four_vias.sip": msg("""SIP/2.0 200 OK
Via: SIP/2.0/UDP proxy3.example.com;branch=z9hG4bK4b43c2ff8.1;received=192.0.2.3
Via: SIP/2.0/UDP proxy2.example.com:5070;branch=z9hG4bK721e418c4.1;received=192.0.2.2
Via: SIP/2.0/TCP proxy1.example.com;branch=z9hG4bK2d4790.1;received=192.0.2.1
Via: SIP/2.0/UDP pc33.example.com;rport=5060;branch=z9hG4bK776asdhds;received=192.0.2.4
Record-Route: <sip:proxy3.example.com;lr>, <sip:proxy2.example.com:5070;lr>
Record-Route: <sip:proxy1.example.com;lr;transport=tcp>
To: Bob <sip:bob@example.com>;tag=a6c85cf
From: Alice <sip:alice@example.com>;tag=1928301774
Call-ID: a84b4c76e66710@pc33.example.com
CSeq: 314159 INVITE
Contact: <sip:bob@192.0.2.4>
Content-Type: application/sdp
""", SDP),
"folded_lines.sip": msg("""OPTIONS sip:8001@192.0.2.10 SIP/2.0
Via: SIP/2.0/UDP 192.0.2.20:5060
 ;branch=z9hG4bKfold1
To: <sip:8001@192.0.2.10>
From: <sip:9901@192.0.2.20>
\t;tag=folded
Call-ID: fold-1@192.0.2.20
CSeq: 9
  OPTIONS
Subject: a subject
 that continues
Max-Forwards: 70
"""),
"ringing_record_route.sip": msg("""SIP/2.0 180 Ringing
Via: SIP/2.0/UDP 192.0.2.20:5060;rport=5060;branch=z9hG4bK776asdhds;received=192.0.2.20
Record-Route: <sip:192.0.2.10;lr>
To: <sip:8001@192.0.2.10>;tag=8321234356
From: <sip:9901@192.0.2.20>;tag=1928301774
Call-ID: a84b4c76e66710@192.0.2.20
CSeq: 314159 INVITE
Contact: <sip:8001@192.0.2.40:5060>
"""),
"unauthorized.sip": msg("""SIP/2.0 401 Unauthorized
Via: SIP/2.0/UDP 192.0.2.30:5070;rport=5070;branch=z9hG4bKnashds7;received=192.0.2.30
To: <sip:8002@192.0.2.10>;tag=srv1
From: <sip:8002@192.0.2.10>;tag=a73kszlfl
Call-ID: 1j9FpLxk3uxtm8tn@192.0.2.30
CSeq: 1 REGISTER
WWW-Authenticate: Digest realm="VDP", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", algorithm=MD5, qop="auth"
WWW-Authenticate: Digest realm="VDP", nonce="a9f0", algorithm=SHA-256, qop="auth"
"""),
"message_json.sip": msg("""MESSAGE sip:8001@192.0.2.10 SIP/2.0
Via: SIP/2.0/TCP 192.0.2.20:5060;branch=z9hG4bKmsg1
Max-Forwards: 70
To: <sip:8001@192.0.2.10>
From: <sip:9901@192.0.2.20>;tag=49583
Call-ID: msg-7781@192.0.2.20
CSeq: 1 MESSAGE
Content-Type: application/json
""", '{"method":"unlock","params":{"door":1,"reason":"call"}}'),
"bye_route.sip": msg("""BYE sip:9901@192.0.2.20:5060 SIP/2.0
Via: SIP/2.0/UDP 192.0.2.40:5060;rport;branch=z9hG4bKbye1
Route: <sip:192.0.2.10;lr>
Max-Forwards: 70
From: <sip:8001@192.0.2.10>;tag=8321234356
To: <sip:9901@192.0.2.20>;tag=1928301774
Call-ID: a84b4c76e66710@192.0.2.20
CSeq: 231 BYE
"""),
"compact_forms.sip": msg("""SUBSCRIBE sip:8001@192.0.2.10 SIP/2.0
v: SIP/2.0/UDP 192.0.2.50;branch=z9hG4bKcompact
f: <sip:watcher@192.0.2.50>;tag=w1
t: <sip:8001@192.0.2.10>
i: compact-1@192.0.2.50
CSeq: 5 SUBSCRIBE
m: <sip:watcher@192.0.2.50>
k: path, gruu
Event: dialog
Expires: 600
l: 0
""", length=False),
}

# Shapes of the valid RFC 4475 section 3.1.1 messages that concern parsing.
torture_valid = {
"wsinv.sip": msg("""INVITE sip:vivekg@chair-dnrc.example.com;unknownparam SIP/2.0
TO :
 sip:vivekg@chair-dnrc.example.com ;   tag    = 1918181833n
from   : "J Rosenberg \\\\\\""       <sip:jdrosen@example.com>
  ;
  tag = 98asjd8
MaX-fOrWaRdS: 0068
Call-ID: wsinv.ndaksdj@192.0.2.1
Content-Length   : 150
cseq: 0009
  INVITE
Via  : SIP  /   2.0
 /UDP
    192.0.2.2;branch=390skdjuw
s :
NewFangledHeader:   newfangled value
 continued newfangled value
UnknownHeaderWithUnusualValue: ;;,,;;,;
Content-Type: application/sdp
Route:
 <sip:services.example.com;lr;unknownwith=value;unknown-no-value>
v:  SIP  / 2.0  / TCP     spindle.example.com   ;
  branch  =   z9hG4bK9ikj8  ,
 SIP  /    2.0   / UDP  192.168.255.111   ; branch=
 z9hG4bK30239
m:"Quoted string \\"\\"" <sip:jdrosen@example.com> ; newparam =
      newvalue ;
  secondparam ; q = 0.33

v=0
o=mhandley 29739 7272939 IN IP4 192.0.2.3
s=-
c=IN IP4 192.0.2.4
t=0 0
m=audio 49217 RTP/AVP 0 12
m=video 3227 RTP/AVP 31
a=rtpmap:31 LPC
""".replace("Content-Length   : 150", "Content-Length   : 150"), length=False),
"intmeth.sip": msg("""!interesting-Method0123456789_*+`.%indeed'~ sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*:&it+has=1,weird!*pas$wo~d_too.(doesn't-it)@example.com SIP/2.0
Via: SIP/2.0/TCP host1.example.com;branch=z9hG4bK-.!%66*_+`'~
To: "BEL:\\\x07 DEL:\\\x7f" <sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*@example.com>
From: token1~` token2'+_ token3*%!.- <sip:mundane@example.com>;fromParam''~+*_!.-%="\u0440\u0430\u0431\u043e\u0442\u0430\u044e\u0449\u0438\u0439";tag=_token~1'+`*%!-.
Call-ID: intmeth.word%ZK-!.*_+'@word`~)(><:\\/"][?}{
CSeq: 139122385 !interesting-Method0123456789_*+`.%indeed'~
Max-Forwards: 255
extensionHeader-!.%*+_`'~:\ufeff\u5927\u505c\u96fb
"""),
"esc01.sip": msg("""INVITE sip:sips%3Auser%40example.com@example.net SIP/2.0
To: sip:%75se%72@example.com
From: <sip:I%20have%20spaces@example.net>;tag=938
Max-Forwards: 87
i: esc01.239409asdfakjkn23onasd0-3234
CSeq: 234234 INVITE
Via: SIP/2.0/UDP host5.example.net;branch=z9hG4bKkdjuw
C: application/sdp
Contact:
  <sip:cal%6Cer@host5.example.net;%6C%72;n%61me=v%61lue%25%34%31>
""", """v=0
o=mhandley 29739 7272939 IN IP4 192.0.2.1
s=-
c=IN IP4 192.0.2.1
t=0 0
m=audio 49217 RTP/AVP 0 12
m=video 3227 RTP/AVP 31
a=rtpmap:31 LPC
"""),
"escnull.sip": msg("""REGISTER sip:example.com SIP/2.0
To: sip:null-%00-null@example.com
From: sip:null-%00-null@example.com;tag=839923423
Max-Forwards: 70
Call-ID: escnull.39203ndfvkjdasfkq3w4otrq0adsfdfnavd
CSeq: 14398234 REGISTER
Via: SIP/2.0/UDP host5.example.com;branch=z9hG4bKkdjuw
Contact: <sip:%00@host5.example.com>
Contact: <sip:%00%00@host5.example.com>
L:0
""", length=False),
"esc02.sip": msg("""RE%47IST%45R sip:registrar.example.com SIP/2.0
To: "%Z%45" <sip:resource@example.com>
From: "%Z%45" <sip:resource@example.com>;tag=f232jadfj23
Call-ID: esc02.asdfnqwo34rq23i34jrjasdcnl23nrlknsdf
Via: SIP/2.0/TCP host.example.com;branch=z9hG4bK209793
Contact: <sip:alias1@host1.example.com>
Contact: <sip:alias2@host2.example.com>
Contact: <sip:alias3@host3.example.com>
Max-Forwards: 70
CSeq: 29344 RE%47IST%45R
"""),
"lwsdisp.sip": msg("""OPTIONS sip:user@example.com SIP/2.0
To: sip:user@example.com
From: caller<sip:caller@example.com>;tag=323
Max-Forwards: 70
Call-ID: lwsdisp.1234abcd@funky.example.com
CSeq: 60 OPTIONS
Via: SIP/2.0/UDP funky.example.com;branch=z9hG4bKkdjuw
"""),
"longreq.sip": msg("""INVITE sip:user@example.com SIP/2.0
To: "I have a user name of extreme proportion" <sip:user@example.com:6000;unknownparam1=very""" + "long" * 60 + """;unknown-no-value>
From: sip:caller@example.net;tag=""" + "12" * 120 + """
Call-ID: longreq.one""" + "really" * 80 + """@example.com
CSeq: 3882340 INVITE
Unknown-""" + "Long" * 25 + """-Name: unknown-""" + "long" * 60 + """-value; unknown-""" + "long" * 30 + """-parameter-name = unknown-""" + "long" * 30 + """-parameter-value
""" + "".join("Via: SIP/2.0/TCP sip%d.example.com;branch=z9hG4bK%dnumber\n" % (i, i) for i in range(34)) + """Max-Forwards: 70
Contact: <sip:amazinglylongcallername""" + "x" * 100 + """@host5.example.net>
Content-Type: application/sdp
l: 150
""", """v=0
o=mhandley 29739 7272939 IN IP4 192.0.2.1
s=-
c=IN IP4 192.0.2.1
t=0 0
m=audio 49217 RTP/AVP 0 12
m=video 3227 RTP/AVP 31
a=rtpmap:31 LPC
""", length=False),
"semiuri.sip": msg("""OPTIONS sip:user;par=u%40example.net@example.com SIP/2.0
To: sip:j_user@example.com
From: sip:caller@example.org;tag=33242
Max-Forwards: 3
Call-ID: semiuri.0ha0isndaksdj
CSeq: 8 OPTIONS
Accept: application/sdp, application/pkcs7-mime,
        multipart/mixed, multipart/signed,
        message/sip, message/sipfrag
Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKkdjuw
"""),
"mpart01.sip": msg("""MESSAGE sip:kumiko@example.org SIP/2.0
Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-d87543-4dade06d0bdb11ee-1--d87543-;rport
Max-Forwards: 70
Route: <sip:127.0.0.1:5080>
Identity: r5mwreLuyDRYBi/0TiPwEsY3rEVsk/G2WxhgTV1PF7hHuLIK0YWVKZhKv9Mj8UeXqkMVbnVq37CD+813gvYjcBUaZngQmXc9WNZSDNGCzA+fWl9MEUHWIZo1CeJebdY/XlgKeTa0Olvq0rt70Q5jiSfbqMJmQFteeivUhkMWYUA=
Contact: <sip:fluffy@127.0.0.1:5070>
To: <sip:kumiko@example.org>
From: <sip:fluffy@example.com>;tag=2fb0dcc9
Call-ID: 3d9485ad0c49859b@Zmx1ZmZ5LW1hYy0xNi5sb2NhbA..
CSeq: 1 MESSAGE
Content-Transfer-Encoding: binary
Content-Type: multipart/mixed;boundary=7a9cbec02ceef655
Date: Sat, 15 Oct 2005 04:44:56 GMT
User-Agent: SIPimp.org/0.2.5 (curses)
""", """--7a9cbec02ceef655
Content-Type: text/plain
Content-Transfer-Encoding: binary

Hello
--7a9cbec02ceef655
Content-Type: application/octet-stream
Content-Transfer-Encoding: binary

signature-bytes-here
--7a9cbec02ceef655--
"""),
"unreason.sip": msg("""SIP/2.0 200 = 2**3 * 5**2 \u043d\u043e \u0441\u0442\u043e \u0434\u0435\u0432\u044f\u043d\u043e\u0441\u0442\u043e \u0434\u0435\u0432\u044f\u0442\u044c - \u043f\u0440\u043e\u0441\u0442\u043e\u0435
Via: SIP/2.0/UDP 192.0.2.198;branch=z9hG4bK1324923
Call-ID: unreason.1234ksdfak3j2erwedfsASdf
CSeq: 35 INVITE
From: sip:user@example.com;tag=11141343
To: sip:user@example.edu;tag=2229
Content-Type: application/sdp
Contact: <sip:user@host198.example.com>
""", """v=0
o=mhandley 29739 7272939 IN IP4 192.0.2.198
s=-
c=IN IP4 192.0.2.198
t=0 0
m=audio 49217 RTP/AVP 0 12
m=video 3227 RTP/AVP 31
a=rtpmap:31 LPC
"""),
"noreason.sip": msg("""SIP/2.0 100 \nVia: SIP/2.0/UDP 192.0.2.105;branch=z9hG4bK2398ndaoe
Call-ID: noreason.asndj203insdf99223ndf
CSeq: 35 INVITE
From: <sip:user@example.com>;tag=39ansfi3
To: <sip:user@example.edu>;tag=902jndnke3
"""),
"dblreq.sip": msg("""REGISTER sip:example.com SIP/2.0
To: sip:j.user@example.com
From: sip:j.user@example.com;tag=43251j3j324
Max-Forwards: 8
I: dblreq.0ha0isndaksdj99sdfafnl3lk233412
Contact: sip:j.user@host.example.com
CSeq: 8 REGISTER
Via: SIP/2.0/UDP 192.0.2.125;branch=z9hG4bKkdjuw23492
""") + msg("""INVITE sip:joe@example.com SIP/2.0
t: sip:joe@example.com
From: sip:caller@example.net;tag=141334
Max-Forwards: 8
Call-ID: dblreq.0ha0isnda977644900765@192.0.2.15
CSeq: 8 INVITE
Via: SIP/2.0/UDP 192.0.2.15;branch=z9hG4bKkdjuw380234
Content-Type: application/sdp
""", "v=0\n"),
}

# Shapes of the invalid RFC 4475 section 3.1.2 messages that concern parsing.
torture_invalid = {
"badinv01.sip": msg("""INVITE sip:user@example.com SIP/2.0
To: sip:j.user@example.com
From: sip:caller@example.net;tag=134161461246
Max-Forwards: 7
Call-ID: badinv01.0ha0isndaksdjasdf3234nas
CSeq: 8 INVITE
Via: SIP/2.0/UDP 192.0.2.15;;,;,,
Contact: "Joe" <sip:joe@example.org>;;;;
Content-Type: application/sdp
""", "v=0\n"),
"clerr.sip": crlf("""INVITE sip:user@example.com SIP/2.0
Max-Forwards: 80
To: sip:j.user@example.com
From: sip:caller@example.net;tag=93942939o2
Contact: <sip:caller@hungry.example.net>
Call-ID: clerr.0ha0isndaksdjweiafasdk3
CSeq: 8 INVITE
Via: SIP/2.0/UDP host5.example.com;branch=z9hG4bK-39234-23523
Content-Type: application/sdp
Content-Length: 9999

v=0
o=mhandley 29739 7272939 IN IP4 192.0.2.155
"""),
"ncl.sip": crlf("""INVITE sip:user@example.com SIP/2.0
Max-Forwards: 254
To: sip:j.user@example.com
From: sip:caller@example.net;tag=32394234
Call-ID: ncl.0ha0isndaksdj2193423r542w35
CSeq: 0 INVITE
Via: SIP/2.0/UDP 192.0.2.53;branch=z9hG4bKkdjuw
Contact: <sip:caller@example53.example.net>
Content-Type: application/sdp
Content-Length: -999

v=0
"""),
"scalar02.sip": crlf("""REGISTER sip:example.com SIP/2.0
Via: SIP/2.0/TCP host129.example.com;branch=z9hG4bK342sdfoi3
To: <sip:user@example.com>
From: <sip:user@example.com>;tag=239232jh3
CSeq: 36893488147419103232 REGISTER
Call-ID: scalar02.23o0pd9vanlq3wnrlnewofjas9ui32
Max-Forwards: 300
Expires: 1000000000000000000000000000000000000000000000000000000000000000000000000000
Contact: <sip:user@host129.example.com>
  ;expires=280297596632815
Content-Length: 0

"""),
"maxfwd300.sip": msg("""OPTIONS sip:user@example.com SIP/2.0
Via: SIP/2.0/UDP host1.example.com;branch=z9hG4bKmaxfwd
To: <sip:user@example.com>
From: <sip:caller@example.com>;tag=1
Call-ID: maxfwd300.1
CSeq: 1 OPTIONS
Max-Forwards: 300
"""),
"quotbal.sip": msg("""INVITE sip:user@example.com SIP/2.0
To: "Mr. J. User <sip:j.user@example.com>
From: sip:caller@example.net;tag=93334
Max-Forwards: 10
Call-ID: quotbal.aksdj
Contact: <sip:caller@host59.example.net>
CSeq: 8 INVITE
Via: SIP/2.0/UDP 192.0.2.59:5050;branch=z9hG4bKkdjuw39234
Content-Type: application/sdp
""", "v=0\n"),
"ltgtruri.sip": msg("""INVITE <sip:user@example.com> SIP/2.0
To: sip:user@example.com
From: sip:caller@example.net;tag=39291
Max-Forwards: 23
Call-ID: ltgtruri.1@192.0.2.5
CSeq: 1 INVITE
Via: SIP/2.0/UDP 192.0.2.5;branch=z9hG4bKkdjuw
Contact: <sip:caller@host5.example.net>
Content-Type: application/sdp
""", "v=0\n"),
"lwsruri.sip": msg("""INVITE sip:user@example.com; lr SIP/2.0
To: sip:user@example.com;tag=3xfe-9921883-z9f
From: sip:caller@example.net;tag=231413434
Max-Forwards: 5
Call-ID: lwsruri.asdfasdoeoi2323-asdfwrn23-asd834rk423
CSeq: 2130706432 INVITE
Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKkdjuw2395
Contact: <sip:caller@host1.example.net>
Content-Type: application/sdp
""", "v=0\n"),
"badvers.sip": msg("""OPTIONS sip:t.watson@example.org SIP/7.0
Via:     SIP/7.0/UDP c.example.com;branch=z9hG4bKkdjuw
Max-Forwards:     70
From:    A. Bell <sip:a.g.bell@example.com>;tag=qweoiqpe
To:      T. Watson <sip:t.watson@example.org>
Call-ID: badvers.31417@c.example.com
CSeq:    1 OPTIONS
"""),
"bigcode.sip": msg("""SIP/2.0 4294967301 better not break the receiver
Via: SIP/2.0/UDP 192.0.2.105;branch=z9hG4bK2398ndaoe
Call-ID: bigcode.asdof3uj203asdnf3429uasdhfas3ehjasdfas9i
CSeq: 353494 INVITE
From: <sip:user@example.com>;tag=39ansfi3
To: <sip:user@example.edu>;tag=902jndnke3
Contact: <sip:user@host105.example.com>
"""),
"insuf.sip": msg("""INVITE sip:user@example.com SIP/2.0
CSeq: 193942 INVITE
Via: SIP/2.0/UDP 192.0.2.95;branch=z9hG4bKkdj.insuf
Content-Type: application/sdp
""", "v=0\n"),
"dupcl.sip": crlf("""MESSAGE sip:user@example.com SIP/2.0
Via: SIP/2.0/TCP h;branch=z9hG4bKdup
To: <sip:user@example.com>
From: <sip:a@example.com>;tag=1
Call-ID: dupcl.1
CSeq: 1 MESSAGE
Content-Length: 3
l: 40

abc"""),
"mfwd3.sip": msg("""OPTIONS sip:user@example.com SIP/2.0
Via: SIP/2.0/UDP h;branch=z9hG4bKmf
Max-Forwards: 70
Max-Forwards: 69
Max-Forwards: 68
To: <sip:user@example.com>
From: <sip:a@example.com>;tag=1
Call-ID: mfwd3.1
CSeq: 1 OPTIONS
"""),
}

def fix_length(data, marker):
    head, body = data.split(b"\r\n\r\n", 1)
    return head.replace(marker, marker.split(b"150")[0] + str(len(body)).encode()) + b"\r\n\r\n" + body

torture_valid["wsinv.sip"] = fix_length(torture_valid["wsinv.sip"], b"Content-Length   : 150")
torture_valid["longreq.sip"] = fix_length(torture_valid["longreq.sip"], b"l: 150")

def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

write("corpus", corpus)
write("torture/valid", torture_valid)
write("torture/invalid", torture_invalid)
seeds = dict(corpus)
seeds.update({"t_" + k: v for k, v in torture_valid.items()})
seeds.update({"x_" + k: v for k, v in torture_invalid.items()})
seeds["keepalive"] = b"\r\n\r\n"
seeds["empty"] = b""
write("fuzz-seeds", seeds)
