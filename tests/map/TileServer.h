// A tiny HTTP tile server on 127.0.0.1 for the browser tests: answers every request with a
// generated PNG tile (or 403, or nothing at all) and keeps the request lines and headers.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

namespace maptest {

class TileServer : public QObject {
 public:
  enum class Mode { Tiles, Forbidden, Silent };
  struct Request {
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
  };

  TileServer() {
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
    m_server.listen(QHostAddress::LocalHost, 0);
  }
  quint16 Port() const { return m_server.serverPort(); }
  QString Template() const { return QString("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(Port()); }
  void SetMode(Mode m) { m_mode = m; }
  const std::vector<Request>& Requests() const { return m_requests; }

 private:
  void Accept() {
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
      s->setParent(this);
      QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
    }
  }

  void Read(QTcpSocket* s) {
    QByteArray& buf = m_buffers[s];
    buf += s->readAll();
    const int end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    m_requests.push_back(r);
    buf.clear();
    if (m_mode == Mode::Silent) return;  // keep the connection open and say nothing
    QByteArray body, head;
    if (m_mode == Mode::Forbidden) {
      body = "Forbidden";
      head = "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\n";
    } else {
      body = Tile(r.path);
      head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=86400\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    s->write(head + body);
    s->disconnectFromHost();
  }

  // A light tile with a grid, tinted by its address so neighbouring tiles differ.
  static QByteArray Tile(const QByteArray& path) {
    QImage img(256, 256, QImage::Format_RGB32);
    const uint hash = qHash(path);
    img.fill(QColor(200 + hash % 40, 215 + (hash >> 8) % 30, 190 + (hash >> 16) % 40));
    QPainter p(&img);
    p.setPen(QColor(150, 160, 170));
    for (int i = 0; i < 256; i += 32) {
      p.drawLine(i, 0, i, 255);
      p.drawLine(0, i, 255, i);
    }
    p.setPen(QPen(QColor(255, 255, 255), 6));
    p.drawLine(0, 128, 255, 128);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
  }

  QTcpServer m_server;
  Mode m_mode = Mode::Tiles;
  std::vector<Request> m_requests;
  QMap<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace maptest
