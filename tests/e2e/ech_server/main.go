// A TLS 1.3 web server that accepts Encrypted Client Hello, for the
// end-to-end tests: it makes a fresh ECH key at start, writes the ECH
// configuration list that the tests' resolver hands out in the service's
// HTTPS record, and reports every request on its standard output as one JSON
// line: the path, whether ECH was accepted, the name the client asked for
// inside the encrypted hello, and the name the outer (clear) hello carried.
package main

import (
	"bytes"
	"context"
	"crypto/ecdh"
	"crypto/rand"
	"crypto/tls"
	"encoding/binary"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"log"
	"net"
	"net/http"
	"os"
	"sync"
)

const (
	echVersion      = 0xfe0d
	kemX25519       = 0x0020
	kdfHKDFSHA256   = 0x0001
	aeadAES128GCM   = 0x0001
	aeadChaCha20    = 0x0003
	handshakeRecord = 22
	clientHelloType = 1
	serverNameExt   = 0
)

// echConfig is one ECHConfig: the key the client encrypts its inner hello to
// and the public name its outer hello carries in the clear.
func echConfig(publicKey []byte, publicName string) []byte {
	var contents bytes.Buffer
	contents.WriteByte(1) // config id
	binary.Write(&contents, binary.BigEndian, uint16(kemX25519))
	binary.Write(&contents, binary.BigEndian, uint16(len(publicKey)))
	contents.Write(publicKey)
	suites := []uint16{kdfHKDFSHA256, aeadAES128GCM, kdfHKDFSHA256, aeadChaCha20}
	binary.Write(&contents, binary.BigEndian, uint16(2*len(suites)))
	for _, value := range suites {
		binary.Write(&contents, binary.BigEndian, value)
	}
	contents.WriteByte(0) // maximum name length: let the client pad as it likes
	contents.WriteByte(byte(len(publicName)))
	contents.WriteString(publicName)
	binary.Write(&contents, binary.BigEndian, uint16(0)) // no extensions

	var config bytes.Buffer
	binary.Write(&config, binary.BigEndian, uint16(echVersion))
	binary.Write(&config, binary.BigEndian, uint16(contents.Len()))
	config.Write(contents.Bytes())
	return config.Bytes()
}

// recordingConn keeps the first bytes the client sends: its outer hello.
type recordingConn struct {
	net.Conn
	mu    sync.Mutex
	first []byte
}

const keptHelloBytes = 16384

func (c *recordingConn) Read(p []byte) (int, error) {
	n, err := c.Conn.Read(p)
	c.mu.Lock()
	if room := keptHelloBytes - len(c.first); room > 0 && n > 0 {
		c.first = append(c.first, p[:min(n, room)]...)
	}
	c.mu.Unlock()
	return n, err
}

func (c *recordingConn) outerServerName() string {
	c.mu.Lock()
	defer c.mu.Unlock()
	name, err := serverNameOfHello(c.first)
	if err != nil {
		return "unreadable: " + err.Error()
	}
	return name
}

type recordingListener struct{ net.Listener }

func (l recordingListener) Accept() (net.Conn, error) {
	conn, err := l.Listener.Accept()
	if err != nil {
		return nil, err
	}
	return &recordingConn{Conn: conn}, nil
}

// reader walks a ClientHello; every read past the end fails the parse.
type reader struct {
	data []byte
	err  error
}

func (r *reader) take(n int) []byte {
	if r.err != nil || n > len(r.data) {
		r.err = errors.New("the hello ends early")
		return nil
	}
	taken := r.data[:n]
	r.data = r.data[n:]
	return taken
}

func (r *reader) number(size int) int {
	value := 0
	for _, b := range r.take(size) {
		value = value<<8 | int(b)
	}
	return value
}

func (r *reader) vector(lengthSize int) []byte { return r.take(r.number(lengthSize)) }

// serverNameOfHello reads the server name of the first ClientHello in raw
// TLS records (one record is enough for the hellos a browser sends).
func serverNameOfHello(records []byte) (string, error) {
	r := &reader{data: records}
	if r.number(1) != handshakeRecord {
		return "", errors.New("not a handshake record")
	}
	r.take(2) // record version
	body := &reader{data: r.vector(2)}
	if body.number(1) != clientHelloType {
		return "", errors.New("not a client hello")
	}
	hello := &reader{data: body.vector(3)}
	hello.take(2 + 32) // version, random
	hello.vector(1)    // session id
	hello.vector(2)    // cipher suites
	hello.vector(1)    // compression methods
	extensions := &reader{data: hello.vector(2)}
	for extensions.err == nil && len(extensions.data) > 0 {
		kind := extensions.number(2)
		data := extensions.vector(2)
		if kind != serverNameExt {
			continue
		}
		names := &reader{data: data}
		list := &reader{data: names.vector(2)}
		list.number(1) // host name type
		name := list.vector(2)
		if list.err != nil {
			return "", list.err
		}
		return string(name), nil
	}
	for _, failed := range []error{r.err, body.err, hello.err, extensions.err} {
		if failed != nil {
			return "", failed
		}
	}
	return "", nil
}

type connKey struct{}

type report struct {
	Path       string `json:"path"`
	ECH        bool   `json:"ech"`
	ServerName string `json:"server_name"`
	OuterName  string `json:"outer_name"`
}

func main() {
	address := flag.String("listen", "127.0.0.1:0", "address to listen on")
	certificate := flag.String("cert", "", "server certificate (PEM)")
	key := flag.String("key", "", "server key (PEM)")
	publicName := flag.String("public-name", "", "the public name of the ECH configuration")
	configOut := flag.String("config-out", "", "where to write the ECH configuration list")
	flag.Parse()

	pair, err := tls.LoadX509KeyPair(*certificate, *key)
	if err != nil {
		log.Fatal(err)
	}
	echKey, err := ecdh.X25519().GenerateKey(rand.Reader)
	if err != nil {
		log.Fatal(err)
	}
	config := echConfig(echKey.PublicKey().Bytes(), *publicName)
	list := binary.BigEndian.AppendUint16(nil, uint16(len(config)))
	list = append(list, config...)
	if err := os.WriteFile(*configOut, list, 0o600); err != nil {
		log.Fatal(err)
	}

	listener, err := net.Listen("tcp", *address)
	if err != nil {
		log.Fatal(err)
	}
	var printing sync.Mutex
	server := &http.Server{
		TLSConfig: &tls.Config{
			Certificates: []tls.Certificate{pair},
			MinVersion:   tls.VersionTLS13,
			EncryptedClientHelloKeys: []tls.EncryptedClientHelloKey{
				{Config: config, PrivateKey: echKey.Bytes(), SendAsRetry: true},
			},
		},
		ConnContext: func(ctx context.Context, c net.Conn) context.Context {
			if conn, ok := c.(*tls.Conn); ok {
				return context.WithValue(ctx, connKey{}, conn.NetConn())
			}
			return ctx
		},
		Handler: http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
			seen := report{Path: r.URL.Path, ECH: r.TLS.ECHAccepted, ServerName: r.TLS.ServerName}
			if conn, ok := r.Context().Value(connKey{}).(*recordingConn); ok {
				seen.OuterName = conn.outerServerName()
			}
			line, _ := json.Marshal(seen)
			printing.Lock()
			fmt.Println(string(line))
			printing.Unlock()
			w.Header().Set("Content-Type", "text/html; charset=utf-8")
			w.Header().Set("Cache-Control", "no-store")
			fmt.Fprintf(w, "<!doctype html><meta charset=\"utf-8\"><title>ECH</title>"+
				"<p>ECH accepted: %v</p><p><a href=\"/welcome\">Again</a></p>", seen.ECH)
		}),
	}
	fmt.Printf("{\"listening\": %q}\n", listener.Addr().String())
	log.Fatal(server.ServeTLS(recordingListener{listener}, "", ""))
}
